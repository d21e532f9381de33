// Decoded pictures as answers: a range of a memory file the page side reads as
// any file range, with the buffers they are made in kept warm between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/answer.h"
#include "storage/file_access.h"

namespace leafwend {

// The answer's head: the picture's width, height and channels, 32-bit
// little-endian each; its rows follow.
inline constexpr std::size_t kPictureHeadBytes = 12;
// No more pixels than a file range may carry: the page side reads it through a buffer of that size at most.
inline constexpr std::uint64_t kPictureMostBytes = kRangeLimit - kPictureHeadBytes;

// Buffers pictures are made in, kept between calls: on a busy machine,
// faulting in fresh memory costs as much as decoding into it (8.7 MB: 23 ms,
// as long as the decode of a screen-sized page takes). Two are kept, one for
// each page of a spread; a huge one goes.
class WarmBuffers {
 public:
  std::vector<std::uint8_t> take();
  void give(std::vector<std::uint8_t> buffer);

 private:
  static constexpr std::size_t kKeepBytes = 32 * 1024 * 1024;
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> kept_;
};

// The head and `pixels` in a memory file, answered as its range.
Answer picture_answer(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                      const std::vector<std::uint8_t>& pixels);

}  // namespace leafwend
