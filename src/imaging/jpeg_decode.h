// A page's JPEG pictures decoded straight to a smaller size: libjpeg-turbo
// scales by M/8 inside the inverse DCT, which skips most of a large scan's
// work, where a decode at full size and a resize afterwards pay for every pixel
// (a 2550 × 3300 scan: about 100 ms whole, 3-8 ms at a quarter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace leafwend {

struct JpegSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const JpegSize&) const = default;
};

// A scanned page's JPEG is a few megabytes; a PDF stream of this size is no page picture.
inline constexpr std::size_t kJpegMaxBytes = 64 * 1024 * 1024;

// The smallest of the sizes `scales` make of `full` (each side × num/denom,
// rounded up; none above 1) that is at least `least` on both sides; `full` when
// none is. `scales` as libjpeg-turbo lists them.
struct JpegScale {
  int num = 1;
  int denom = 1;
};
JpegSize jpeg_scaled_size(JpegSize full, JpegSize least, std::span<const JpegScale> scales);

// A decoded picture's size and channels: 1 (grey) or 3 (RGB).
struct JpegPicture {
  JpegSize size;
  std::uint32_t channels = 0;
};

// Decodes the picture into `pixels` (resized to its rows, top to bottom, of
// grey for a grey JPEG and RGB otherwise: a quarter or three quarters of RGBA
// to carry; its capacity is kept, so a buffer used again stays in warm memory)
// at the smallest size libjpeg-turbo can decode to that is at least `least`
// both ways; or the reason it could not be decoded. A picture libjpeg-turbo
// only warns about (stray bytes, a cut-off end) counts as decoded, as browsers
// show one. CMYK pictures, and pictures of more than `most_bytes` at that
// size, are refused.
std::variant<JpegPicture, std::string> decode_jpeg_to_fit(std::span<const std::uint8_t> jpeg, JpegSize least,
                                                         std::uint64_t most_bytes, std::vector<std::uint8_t>& pixels);

}  // namespace leafwend
