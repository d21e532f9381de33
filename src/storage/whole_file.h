// Whole-file reads and replacing writes shared by the stores of the data
// folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/answer.h"

namespace leafwend {

// The errno of a failed read, so callers can tell absence from failure.
struct ReadFailure {
  int code;
};

std::variant<std::string, ReadFailure> read_whole_file(const std::filesystem::path& file);

// Writes every byte, repeating partial writes; "failed to write whole buffer"
// when a write accepts nothing.
std::optional<ErrorAnswer> write_all(int fd, std::string_view bytes);

// Writes `bytes` to `temp`, forces it to the disk and renames it over `target`,
// so `target` always holds either its former or its new content whole. The
// folder itself is not synced; callers that answer a durable save do that.
std::optional<ErrorAnswer> replace_file(const std::filesystem::path& temp, const std::filesystem::path& target,
                                        std::string_view bytes);

}  // namespace leafwend
