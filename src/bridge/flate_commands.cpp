/*
 * Checks a call that carries a compressed image, and perhaps its mask, then averages it down to
 * the requested fit and answers the pixels. All checks on headers and sizes come before any
 * inflating, so a refused call costs no decoding. The image and mask are views into the call's
 * body, not copies, so the call must stay alive until averaging ends. Pixel buffers are shared
 * between calls through one WarmBuffers.
 */
#include "bridge/flate_commands.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/args.h"
#include "bridge/picture_answer.h"

namespace leafwend {
namespace {

// Serves both as the registered name and as the name in argument errors, which keeps the two
// alike.
constexpr const char* kFlate = "flate_image";
constexpr std::uint32_t kMostSide = 65535;

ErrorAnswer invalid_body(const std::string& reason) {
  return ErrorAnswer{"invalid args for command `" + std::string(kFlate) + "`: " + reason};
}

std::variant<std::uint32_t, ErrorAnswer> number(const Call& call, std::string_view header, std::uint32_t most) {
  return header_whole_number(call, kFlate, header, most);
}

// The layout headers of the image (`x-image-`) or its mask (`x-mask-`).
std::variant<FlateRaster, ErrorAnswer> raster(const Call& call, const std::string& prefix, bool mask) {
  FlateRaster raster;
  // Pairs each header's ending with the field it fills, so both sides get the same limit and error
  // handling. With the prefix x-mask- the first round reads x-mask-width.
  for (auto [name, side] : {std::pair{"width", &raster.width}, {"height", &raster.height}}) {
    auto value = number(call, prefix + name, kMostSide);
    if (auto* error = std::get_if<ErrorAnswer>(&value)) return std::move(*error);
    *side = std::get<std::uint32_t>(value);
  }
  // A mask has one component by definition, so no components header is read for it.
  raster.components = 1;
  if (!mask) {
    auto components = number(call, prefix + "components", 3);
    if (auto* error = std::get_if<ErrorAnswer>(&components)) return std::move(*error);
    raster.components = std::get<std::uint32_t>(components);
    // The limit of 3 still lets 2 through, so it is refused separately.
    if (raster.components == 2) return invalid_arg(kFlate, prefix + "components", "expected 1 or 3");
  }
  auto predictor = number(call, prefix + "predictor", 15);
  if (auto* error = std::get_if<ErrorAnswer>(&predictor)) return std::move(*error);
  const auto kind = std::get<std::uint32_t>(predictor);
  // Refuses 0 and 2 to 9; anything above 15 was already refused by the limit passed to number.
  if (kind != 1 && kind < 10) return invalid_arg(kFlate, prefix + "predictor", "expected 1 or a PNG predictor (10 to 15)");
  // The PNG predictors 10 to 15 are not told apart from here on: what is kept is whether the rows
  // are PNG-filtered.
  raster.png_rows = kind >= 10;
  return raster;
}

Answer average_command(const FlateImageArgs& args) {
  // One set of buffers for all worker threads; WarmBuffers locks inside, and a buffer taken
  // belongs to this call alone until it is given back.
  static WarmBuffers buffers;
  auto pixels = buffers.take();
  auto failed = average_flate_image(args.image, args.mask, args.fit, pixels);
  auto answer = failed ? Answer{ErrorAnswer{"그림을 줄이지 못했습니다: " + *failed}}
                       : picture_answer(args.fit.width, args.fit.height, averaged_channels(args.image, args.mask), pixels);
  // Given back after a failure as well as a success, and not before the answer is built, since
  // picture_answer reads the pixels.
  buffers.give(std::move(pixels));
  return answer;
}

}  // namespace

// The body's kind, the image's headers, the mask's, the fit's, then the sizes together.
Extracted<FlateImageArgs> flate_image_args(const Call& call) {
  if (!call.raw) return invalid_body("expected raw bytes of a compressed image");
  if (call.body.size() > kFlateMaxBytes)
    return invalid_body(std::to_string(call.body.size()) + " bytes is more than " + std::to_string(kFlateMaxBytes));
  FlateImageArgs args;
  auto image = raster(call, "x-image-", false);
  if (auto* error = std::get_if<ErrorAnswer>(&image)) return std::move(*error);
  // The image provisionally gets the whole body; when there is a mask, its stream is cut off
  // below.
  args.image = {call.body, std::get<FlateRaster>(image)};
  // The presence of x-mask-width alone decides whether there is a mask. Once it is there, the
  // other mask headers and x-image-bytes are read too.
  if (header_value(call, "x-mask-width")) {
    auto mask = raster(call, "x-mask-", true);
    if (auto* error = std::get_if<ErrorAnswer>(&mask)) return std::move(*error);
    const auto most = static_cast<std::uint32_t>(call.body.size());  // at most kFlateMaxBytes, checked above
    // Two streams need at least a byte each. The check also keeps most - 1 below from reaching 0.
    if (most < 2) return invalid_body("expected the image's stream, then its mask's");
    // The split may be at most one less than the body, which leaves the mask a byte: in a body of
    // 1000 bytes it is at most 999. A split of 600 gives the image bytes 0 to 599 and the mask the
    // other 400.
    auto split = number(call, "x-image-bytes", most - 1);
    if (auto* error = std::get_if<ErrorAnswer>(&split)) return std::move(*error);
    const auto at = std::get<std::uint32_t>(split);
    args.image.bytes = args.image.bytes.first(at);
    // Cut from the call's body, not from the image's view, which the line before has already
    // shortened.
    args.mask = FlateImage{std::span(call.body).subspan(at), std::get<FlateRaster>(mask)};
  }
  for (auto [header, side] : {std::pair{"x-fit-width", &args.fit.width}, {"x-fit-height", &args.fit.height}}) {
    auto value = number(call, header, kMostSide);
    if (auto* error = std::get_if<ErrorAnswer>(&value)) return std::move(*error);
    *side = std::get<std::uint32_t>(value);
  }
  // The larger width and the larger height are taken separately, so they may come from different
  // pictures: an image of 1000 × 200 with a mask of 300 × 800 counts as 1000 × 800.
  const std::uint64_t width = std::max(args.image.raster.width, args.mask ? args.mask->raster.width : 0);
  const std::uint64_t height = std::max(args.image.raster.height, args.mask ? args.mask->raster.height : 0);
  if (width * height > kFlateMostPixels)
    return invalid_body(std::to_string(width) + " × " + std::to_string(height) + " pixels is more than " +
                        std::to_string(kFlateMostPixels));
  // Each side is checked on its own, since averaging only shrinks: a fit of 500 × 900 is refused
  // for an image of 1000 × 800 although it has fewer pixels.
  if (args.fit.width > width || args.fit.height > height)
    return invalid_body("the fit is larger than the image");
  // Counted in 64 bits and with the answer's channels, so a mask, which makes the answer RGBA,
  // lowers the largest fit allowed.
  if (std::uint64_t{args.fit.width} * args.fit.height * averaged_channels(args.image, args.mask) > kPictureMostBytes)
    return invalid_body("the fit is more than an answer may carry");
  return args;
}

// On the worker pool: inflating and averaging a large picture takes tens to
// hundreds of milliseconds, and the images of one page are asked for at once.
void add_flate_commands(CommandTable& table) {
  table.add(kFlate, RunOn::Worker, [](const Call& call) -> Answer {
    auto args = flate_image_args(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    return average_command(std::get<FlateImageArgs>(args));
  });
}

}  // namespace leafwend
