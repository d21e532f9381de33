// Large bytes between the page side and the host as memory files (memfd)
// rather than inside the link's frames: one kernel copy into the file and one
// out, where a frame copied them into fresh memory on both sides (on this
// machine faulting in 8.7 MB of fresh memory takes 23 ms; a call body of 2 MB
// took 13 ms on the page's thread, now 1 ms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/unique_fd.h"

namespace leafwend {

// Bytes from this size cross as a memory file; fewer cost more that way.
inline constexpr std::size_t kMemoryFileFrom = 64 * 1024;
// No call's body is larger than this (the largest any command takes is 64 MiB).
inline constexpr std::uint64_t kBodyFileMaxBytes = std::uint64_t{128} * 1024 * 1024;

// The bytes of a call's body handed over as the memory file `fd` (not taken),
// or why it is refused. Only a memory file sealed against writes and size
// changes is read, so its bytes cannot change, shrink or grow while they are read.
std::variant<std::vector<std::uint8_t>, std::string> read_body_file(int fd);

// A memory file holding `parts` one after another, for an answer the page
// side reads as a file range; or the error number of why it could not be made.
std::variant<UniqueFd, int> memory_file_of(std::initializer_list<std::span<const std::uint8_t>> parts);

}  // namespace leafwend
