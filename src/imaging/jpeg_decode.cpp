/*
 * Decodes a JPEG with libjpeg-turbo at a reduced size that still covers the one wanted. The header
 * is read first, and jpeg_scaled_size picks the output size from it. The byte limit is checked
 * against that size, before `pixels` grows and the decoding starts.
 */
#include "imaging/jpeg_decode.h"

#include <turbojpeg.h>

#include <memory>

namespace leafwend {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::string failure(const char* reason) { return std::string("JPEG를 풀지 못했습니다: ") + reason; }

std::vector<JpegScale> library_scales() {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  std::vector<JpegScale> scales;
  // If the library gives no list, the result is empty and pictures are decoded at full size.
  for (int i = 0; factors && i < count; ++i) scales.push_back({factors[i].num, factors[i].denom});
  return scales;
}

}  // namespace

JpegSize jpeg_scaled_size(JpegSize full, JpegSize least, std::span<const JpegScale> scales) {
  JpegSize best = full;
  for (const auto& [num, denom] : scales) {
    // Leaves out enlargements, and denominators that could not be divided by.
    if (num <= 0 || denom <= 0 || num > denom) continue;
    const auto scaled = [&](std::uint32_t side) {
      // Rounds up as libjpeg-turbo does, so the size matches one it can produce: 2550 at 1/4 is
      // 2553 / 4, or 638. The product is taken in 64 bits.
      return static_cast<std::uint32_t>((std::uint64_t{side} * num + denom - 1) / denom);
    };
    const JpegSize size{scaled(full.width), scaled(full.height)};
    if (size.width < least.width || size.height < least.height) continue;
    if (std::uint64_t{size.width} * size.height < std::uint64_t{best.width} * best.height) best = size;
  }
  return best;
}

std::variant<JpegPicture, std::string> decode_jpeg_to_fit(std::span<const std::uint8_t> jpeg, JpegSize least,
                                                         std::uint64_t most_bytes, std::vector<std::uint8_t>& pixels) {
  static const std::vector<JpegScale> scales = library_scales();
  const std::unique_ptr<void, HandleCloser> handle(tjInitDecompress());
  if (!handle) return failure(tjGetErrorStr2(nullptr));
  int width = 0, height = 0, subsampling = 0, colours = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colours) != 0)
    return failure(tjGetErrorStr2(handle.get()));
  if (colours == TJCS_CMYK || colours == TJCS_YCCK) return failure("CMYK");
  if (width <= 0 || height <= 0) return failure("empty picture");
  const JpegSize size = jpeg_scaled_size({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                                         least, scales);
  const bool grey = colours == TJCS_GRAY;
  const JpegPicture picture{size, grey ? 1u : 3u};
  if (std::uint64_t{size.width} * size.height * picture.channels > most_bytes) return failure("too many pixels");
  pixels.resize(std::size_t{size.width} * size.height * picture.channels);
  // The library derives its scale from the width and height passed here. A pitch of 0 packs the
  // rows without padding, which is how `pixels` was sized.
  if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), pixels.data(), static_cast<int>(size.width), 0,
                    static_cast<int>(size.height), grey ? TJPF_GRAY : TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING)
    return failure(tjGetErrorStr2(handle.get()));
  return picture;
}

}  // namespace leafwend
