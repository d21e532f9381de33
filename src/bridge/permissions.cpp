/*
 * Decides what the page may ask of the platform: operations are granted by an exact list of names,
 * and links are held to the home page.
 */
#include "bridge/permissions.h"

#include <array>
#include <utility>

#include "base/identity.h"

namespace leafwend {

PlatformOp classify_platform_op(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, PlatformOp>, 14> kGranted{{
      {"window:title", PlatformOp::WindowTitle},
      {"window:set_title", PlatformOp::WindowSetTitle},
      {"window:is_fullscreen", PlatformOp::WindowIsFullscreen},
      {"window:set_fullscreen", PlatformOp::WindowSetFullscreen},
      {"window:is_maximized", PlatformOp::WindowIsMaximized},
      {"window:is_minimized", PlatformOp::WindowIsMinimized},
      {"window:is_focused", PlatformOp::WindowIsFocused},
      {"window:inner_size", PlatformOp::WindowInnerSize},
      {"window:toggle_maximize", PlatformOp::WindowToggleMaximize},
      {"window:destroy", PlatformOp::WindowDestroy},
      {"app:version", PlatformOp::AppVersion},
      {"app:identifier", PlatformOp::AppIdentifier},
      {"dialog:open", PlatformOp::DialogOpen},
      {"opener:open_url", PlatformOp::OpenUrl},
  }};
  // The colon alone marks a platform name: file_info goes on to the command lookup, window:destroy
  // is granted, and window:close is refused because the list lacks it.
  if (name.find(':') == std::string_view::npos) return PlatformOp::NotPlatform;
  for (const auto& [granted, op] : kGranted)
    if (granted == name) return op;
  return PlatformOp::NotAllowed;
}

std::string not_allowed_text(std::string_view name) {
  return std::string(name) + " not allowed";
}

bool url_allowed(std::string_view url) {
  const std::string_view home = identity::kHomePage;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '\\' || c == 0x7f) return false;
  if (url == home) return true;
  // "home/..." only: a bare prefix would let "https://site.example.evil" through.
  return url.size() > home.size() && url.substr(0, home.size()) == home && url[home.size()] == '/';
}

}  // namespace leafwend
