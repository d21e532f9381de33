// The stored library document: library.json in the data folder, replaced
// whole by each save so it always holds one complete text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/answer.h"
#include "base/app_state.h"
#include "storage/data_folder.h"

namespace leafwend {

inline constexpr const char* kLibraryFile = "library.json";
inline constexpr const char* kLibraryTempFile = "library.json.tmp";

// The JSON reader's message when `text` is not exactly one JSON value with
// only white space around it; nullopt when it is.
std::optional<std::string> json_text_fault(std::string_view text);

// The stored text, unchanged; nullopt when nothing is stored (no file, or no
// data folder). Takes no lock and creates nothing.
std::variant<std::optional<std::string>, ErrorAnswer> load_library(const DataFolder& folder);

// Checks `json`, then under `lock` writes it to the temporary file, forces it
// to the disk and renames it over the stored document. nullopt once saved.
std::optional<ErrorAnswer> save_library(const DataFolder& folder, LibraryLock& lock, std::string_view json);

}  // namespace leafwend
