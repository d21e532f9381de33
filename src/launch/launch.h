// Paths the program is opened with: from its own command line at start-up
// and from later launches handed over by the single-instance guard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/shell.h"

namespace leafwend {

inline constexpr const char* kOpenFilesEvent = "open-files";

// The arguments (program path first) that name existing PDF files, in order.
std::vector<std::string> collect_pdf_paths(const std::vector<std::string>& arguments,
                                           const std::optional<std::string>& base);

void queue_pending_files(AppState& state, Shell& shell, const std::vector<std::string>& paths);

// Once, after the main window exists.
void setup_step(AppState& state, Shell& shell, const std::vector<std::string>& arguments);

void on_second_launch(AppState& state, Shell& shell, const std::vector<std::string>& arguments,
                      const std::string& working_folder);

}  // namespace leafwend
