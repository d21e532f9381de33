// flate_image: a Flate image of a page, with its soft mask when it has one,
// averaged down to the size it is drawn at; its arguments checked before
// anything runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/command_args.h"
#include "bridge/command_table.h"
#include "imaging/flate_average.h"

namespace leafwend {

// A page's compressed images are a few megabytes; a stream of this size is no page picture.
inline constexpr std::size_t kFlateMaxBytes = 64 * 1024 * 1024;
// Past this many pixels (16,384 squared) an image is left to the page side,
// which decides for itself what it draws of it: a few bytes of a stream may
// inflate to any size, and every row is averaged.
inline constexpr std::uint64_t kFlateMostPixels = std::uint64_t{1} << 28;

// The raw body the image's stream, then its mask's when it has one. Headers
// x-image-width, x-image-height (1 to 65535), x-image-components (1 or 3) and
// x-image-predictor (1 none, 10 to 15 PNG); with a mask x-mask-width,
// x-mask-height and x-mask-predictor likewise, and x-image-bytes where the
// image's stream ends; x-fit-width and x-fit-height the size wanted, no
// larger than the larger of the two images.
struct FlateImageArgs {
  FlateImage image;
  std::optional<FlateImage> mask;
  FitSize fit;
};

Extracted<FlateImageArgs> flate_image_args(const Call& call);

// The answer is a picture answer (bridge/picture_answer.h) in averaged_channels():
// RGBA under a mask, else grey or RGB.
void add_flate_commands(CommandTable& table);

}  // namespace leafwend
