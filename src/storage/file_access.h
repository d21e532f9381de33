// File facts and byte ranges: every byte of a book reaches the page here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/answer.h"

namespace leafwend {

inline constexpr std::uint64_t kRangeLimit = 33554432;  // 32 MiB per call
// One read_ranges call: at most this many ranges, of at most this many bytes
// asked for in all.
inline constexpr std::size_t kBatchRangeCount = 1024;
inline constexpr std::uint64_t kBatchByteLimit = 8388608;  // 8 MiB

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct FileFacts {
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
};

// Whole milliseconds since the epoch, rounded down; 0 before 1970, the
// largest u64 past its range.
std::uint64_t modified_ms_from(std::int64_t seconds, long nanoseconds);

std::variant<FileFacts, ErrorAnswer> file_info(const std::string& path);
std::string file_facts_json(const FileFacts& facts);

// Opens `path` and positions a range of at most the range limit, cut at the
// end of the file. The caller reads it from the descriptor.
std::variant<FileRangeAnswer, ErrorAnswer> open_range(const std::string& path, std::uint64_t offset,
                                                      std::uint64_t length);

// Reads a range opened by open_range into a buffer reserved once; short when
// the file ends early.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_file_range(const FileRangeAnswer& range);

// open_range followed by read_file_range.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_range(const std::string& path, std::uint64_t offset,
                                                                std::uint64_t length);

// Reads every range from one opening of `path`, one after another into one
// buffer, each cut at the end of the file. The caller keeps to the batch
// limits. The first range that fails fails them all.
std::variant<std::vector<std::uint8_t>, ErrorAnswer> read_ranges(const std::string& path,
                                                                 std::span<const ByteRange> ranges);

}  // namespace leafwend
