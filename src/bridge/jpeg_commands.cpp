#include "bridge/jpeg_commands.h"

#include <string>
#include <variant>
#include <vector>

#include "bridge/args.h"
#include "bridge/picture_answer.h"
#include "storage/spread_picture_store.h"

namespace leafwend {
namespace {

constexpr const char* kDecode = "jpeg_decode";
constexpr std::uint32_t kJpegMaxSide = 65535;

ErrorAnswer invalid_body(const std::string& reason) {
  return ErrorAnswer{"invalid args for command `" + std::string(kDecode) + "`: " + reason};
}

Answer decode_command(const JpegDecodeArgs& args) {
  static WarmBuffers buffers;
  auto pixels = buffers.take();
  auto decoded = decode_jpeg_to_fit(args.jpeg, args.least, kPictureMostBytes, pixels);
  if (auto* reason = std::get_if<std::string>(&decoded)) {
    buffers.give(std::move(pixels));
    return ErrorAnswer{std::move(*reason)};
  }
  const auto picture = std::get<JpegPicture>(decoded);
  auto answer = picture_answer(picture.size.width, picture.size.height, picture.channels, pixels);
  buffers.give(std::move(pixels));
  return answer;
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
