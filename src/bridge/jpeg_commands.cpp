#include "bridge/jpeg_commands.h"

#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/memory_file.h"
#include "bridge/args.h"
#include "storage/file_access.h"
#include "storage/os_error.h"
#include "storage/spread_picture_store.h"

namespace leafwend {
namespace {

constexpr const char* kDecode = "jpeg_decode";
constexpr std::uint32_t kJpegMaxSide = 65535;

ErrorAnswer invalid_body(const std::string& reason) {
  return ErrorAnswer{"invalid args for command `" + std::string(kDecode) + "`: " + reason};
}

// Buffers the pictures are decoded into, kept between decodes: on a busy
// machine, faulting in fresh memory costs as much as decoding into it
// (8.7 MB: 23 ms, as long as the decode of a screen-sized page takes).
// Two are kept, one for each page of a spread; a huge one goes.
class WarmBuffers {
 public:
  std::vector<std::uint8_t> take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return {};
    auto buffer = std::move(kept_.back());
    kept_.pop_back();
    return buffer;
  }
  void give(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (kept_.size() < 2 && buffer.capacity() <= kKeepBytes) kept_.push_back(std::move(buffer));
  }

 private:
  static constexpr std::size_t kKeepBytes = 32 * 1024 * 1024;
  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> kept_;
};

void put_u32(std::uint8_t* to, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The picture in a memory file, read by the page side as a file range: the
// head, then the pixels.
std::variant<UniqueFd, ErrorAnswer> picture_file(JpegPicture picture, const std::vector<std::uint8_t>& pixels) {
  std::uint8_t head[kPictureHeadBytes];
  put_u32(head, picture.size.width);
  put_u32(head + 4, picture.size.height);
  put_u32(head + 8, picture.channels);
  auto file = memory_file_of({head, pixels});
  if (auto* error = std::get_if<int>(&file)) return ErrorAnswer{os_error_text(*error)};
  return std::move(std::get<UniqueFd>(file));
}

Answer decode_command(const JpegDecodeArgs& args) {
  static WarmBuffers buffers;
  auto pixels = buffers.take();
  // No more than a file range may carry: the page side reads it through a buffer of that size at most.
  auto decoded = decode_jpeg_to_fit(args.jpeg, args.least, kRangeLimit - kPictureHeadBytes, pixels);
  if (auto* reason = std::get_if<std::string>(&decoded)) {
    buffers.give(std::move(pixels));
    return ErrorAnswer{std::move(*reason)};
  }
  auto file = picture_file(std::get<JpegPicture>(decoded), pixels);
  const std::uint64_t length = kPictureHeadBytes + pixels.size();
  buffers.give(std::move(pixels));
  if (auto* error = std::get_if<ErrorAnswer>(&file)) return std::move(*error);
  return FileRangeAnswer{std::move(std::get<UniqueFd>(file)), 0, length};
}

}  // namespace

// The body's kind first, then the headers, then the body's size and start.
Extracted<JpegDecodeArgs> jpeg_decode_args(const Call& call) {
  if (!call.raw) return invalid_body("expected raw bytes of a JPEG picture");
  JpegDecodeArgs args{call.body, {}};
  for (auto [header, side] : {std::pair{"x-jpeg-width", &args.least.width}, {"x-jpeg-height", &args.least.height}}) {
    auto number = header_whole_number(call, kDecode, header, kJpegMaxSide);
    if (auto* error = std::get_if<ErrorAnswer>(&number)) return std::move(*error);
    *side = std::get<std::uint32_t>(number);
  }
  if (call.body.size() > kJpegMaxBytes)
    return invalid_body(std::to_string(call.body.size()) + " bytes is more than " + std::to_string(kJpegMaxBytes));
  if (!looks_like_jpeg(call.body)) return invalid_body("expected raw bytes of a JPEG picture");
  return args;
}

// On the worker pool: a decode takes a few to a few dozen milliseconds, and
// the renders of both pages of a spread ask at once.
void add_jpeg_commands(CommandTable& table) {
  table.add(kDecode, RunOn::Worker, [](const Call& call) -> Answer {
    auto args = jpeg_decode_args(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    return decode_command(std::get<JpegDecodeArgs>(args));
  });
}

}  // namespace leafwend
