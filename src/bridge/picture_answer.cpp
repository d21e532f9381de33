/*
 * Packs finished pixels behind a small head into a memory file, and keeps a few used buffers for
 * the next picture.
 */
#include "bridge/picture_answer.h"

#include <utility>
#include <variant>

#include "base/memory_file.h"
#include "storage/os_error.h"

namespace leafwend {

std::vector<std::uint8_t> WarmBuffers::take() {
  std::lock_guard lock(mutex_);
  if (kept_.empty()) return {};
  auto buffer = std::move(kept_.back());
  kept_.pop_back();
  // A reused buffer still has its old size and contents, so the caller must size and overwrite it.
  return buffer;
}

void WarmBuffers::give(std::vector<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  // Judged by capacity, the memory really held, not by size. A buffer not kept is freed when the
  // parameter goes.
  if (kept_.size() < 2 && buffer.capacity() <= kKeepBytes) kept_.push_back(std::move(buffer));
}

namespace {

void put_u32(std::uint8_t* to, std::uint32_t value) {
  // Lowest byte first whatever the machine's own order: 800 (0x320) is written as 20 03 00 00.
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Answer picture_answer(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                      const std::vector<std::uint8_t>& pixels) {
  std::uint8_t head[kPictureHeadBytes];
  put_u32(head, width);
  put_u32(head + 4, height);
  put_u32(head + 8, channels);
  auto file = memory_file_of({head, pixels});
  if (auto* error = std::get_if<int>(&file)) return ErrorAnswer{os_error_text(*error)};
  // The range starts at 0 and covers head and pixels: 100 × 50 in RGB is 12 + 15000 = 15012 bytes.
  return FileRangeAnswer{std::move(std::get<UniqueFd>(file)), 0, kPictureHeadBytes + pixels.size()};
}

}  // namespace leafwend
