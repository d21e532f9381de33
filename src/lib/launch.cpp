/*
 * Feeds the files of a launch to the page: the first launch and later ones share one queue step,
 * and a later launch also presents the window.
 */
#include "lib/launch.h"

namespace leafwend {

std::vector<std::string> collect_pdf_paths(const std::vector<std::string>&, const std::optional<std::string>&) {
  return {};
}

void queue_pending_files(AppState& state, Shell& shell, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  state.pending_files.append(paths);
  // The payload carries no paths, so they have to be in pending_files before this goes out.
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
