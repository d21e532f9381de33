#include "launch/launch.h"

#include <sys/stat.h>

#include <string_view>

#include "storage/pdf_scan.h"
#include "storage/utf8.h"

namespace leafwend {
namespace {

std::string_view final_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Relative paths are looked up in the base folder; an empty base (a second
// launch that could not tell its folder) leaves them as they are.
std::string resolve(const std::string& path, const std::optional<std::string>& base) {
  if (!base || base->empty() || (!path.empty() && path.front() == '/')) return path;
  std::string joined = *base;
  if (joined.back() != '/') joined.push_back('/');
  joined.append(path);
  return joined;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> collect_pdf_paths(const std::vector<std::string>& arguments,
                                           const std::optional<std::string>& base) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string path = resolve(arguments[i], base);
    // The cheap name test first: most arguments that are not PDFs stop here.
    if (!has_pdf_extension(final_component(path)) || !is_regular_file(path)) continue;
    paths.push_back(to_valid_utf8(path));
  }
  return paths;
}

void queue_pending_files(AppState& state, Shell& shell, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  state.pending_files.append(paths);
  shell.emit_event(kOpenFilesEvent, "null");
}

void setup_step(AppState& state, Shell& shell, const std::vector<std::string>& arguments) {
  queue_pending_files(state, shell, collect_pdf_paths(arguments, std::nullopt));
}

void on_second_launch(AppState& state, Shell& shell, const std::vector<std::string>& arguments,
                      const std::string& working_folder) {
  queue_pending_files(state, shell, collect_pdf_paths(arguments, working_folder));
  shell.present_window();
}

}  // namespace leafwend
