// A call's raw body handed over as a sealed memory file instead of inside the
// link's frame: the page's side writes it with one kernel copy, where building
// the frame copied it into fresh memory twice on the page's own thread
// (2 MB: 13 ms). Only a memory file sealed against writes and size changes is
// read, so its bytes cannot change, shrink or grow while they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace leafwend {

// No call's body is larger than this (the largest any command takes is 64 MiB).
inline constexpr std::uint64_t kBodyFileMaxBytes = std::uint64_t{128} * 1024 * 1024;

// The bytes of the sealed memory file `fd` (not taken), or why it is refused.
std::variant<std::vector<std::uint8_t>, std::string> read_body_file(int fd);

}  // namespace leafwend
