// What a command ends in: exactly one of a JSON value, raw bytes, a byte range
// of an open file (read by the page side straight from the descriptor), or an
// error text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/unique_fd.h"

namespace leafwend {

struct JsonAnswer {
  std::string text;  // serialised JSON
};

struct BytesAnswer {
  std::vector<std::uint8_t> bytes;
};

// An opened file and the run of it to deliver. The receiver reads `length`
// bytes at `offset`; fewer when the file shrank meanwhile.
struct FileRangeAnswer {
  UniqueFd fd;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct ErrorAnswer {
  std::string text;
};

using Answer = std::variant<JsonAnswer, BytesAnswer, FileRangeAnswer, ErrorAnswer>;

inline Answer error_answer(std::string text) { return ErrorAnswer{std::move(text)}; }

}  // namespace leafwend
