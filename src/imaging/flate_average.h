// A page's Flate images averaged down to the size they are drawn at, row by
// row while zlib inflates them. PDF.js's worker inflates such an image whole,
// and its soft mask, before it averages them: a 2980 × 2977 picture under a
// mask is 35 MB of fresh memory and a full-size pass in JavaScript, where here
// a row at a time is held.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace leafwend {

// How an image stream's inflated bytes lay out: rows of 8-bit samples, 1
// (grey) or 3 (RGB) a pixel, each after a PNG filter byte when the stream has
// a PNG predictor (a PDF Predictor of 10 to 15).
struct FlateRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  bool png_rows = false;
};

// A compressed image stream (zlib format) and its layout.
struct FlateImage {
  std::span<const std::uint8_t> bytes;
  FlateRaster raster;
};

struct FitSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The channels an averaged image comes in: RGBA (4) under a mask, else the
// image's own, grey (1) or RGB (3): a grey page is a quarter of the bytes.
inline std::uint32_t averaged_channels(const FlateImage& colour, const std::optional<FlateImage>& mask) {
  return mask ? 4 : colour.raster.components;
}

// Writes `fit` pixels in averaged_channels() into `pixels` (resized to them;
// its capacity is kept) exactly as PDF.js's own averaging makes them: both
// images stretched to the larger of their sizes, each output pixel the mean of
// the pixels it covers, weighted by the mask's opacity when there is one (1
// component), rounded as a Uint8ClampedArray rounds. Or why it could not: a
// stream that breaks or ends before its last row, a filter byte PNG does not
// have, a fit larger than the images. Bytes after the last row are never read,
// as a browser shows an image whose stream's end is cut off.
std::optional<std::string> average_flate_image(const FlateImage& colour, const std::optional<FlateImage>& mask,
                                               FitSize fit, std::vector<std::uint8_t>& pixels);

}  // namespace leafwend
