// Platform operations the page may use besides its commands. Everything else
// the platform could do is refused.
#pragma once

#include <string>
#include <string_view>

namespace leafwend {

enum class PlatformOp {
  NotPlatform,   // not a platform operation name: looked up as a command
  NotAllowed,    // a platform operation the page may not use
  WindowTitle,
  WindowSetTitle,
  WindowIsFullscreen,
  WindowSetFullscreen,
  WindowIsMaximized,
  WindowIsMinimized,
  WindowIsFocused,
  WindowInnerSize,
  WindowToggleMaximize,
  WindowDestroy,
  AppVersion,
  AppIdentifier,
  DialogOpen,
  OpenUrl,
};

// Platform operations are named "{facility}:{operation}".
PlatformOp classify_platform_op(std::string_view name);

std::string not_allowed_text(std::string_view name);

// The URL opener takes the product's home page and pages under it, nothing else.
bool url_allowed(std::string_view url);

}  // namespace leafwend
