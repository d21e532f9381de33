/*
 * Shrinks a zlib-compressed image, with or without a mask, by averaging blocks of pixels. A
 * FlateRows reader for each stream inflates one row at a time, and index maps stretch both images
 * to a common size. For each output row the source rows it covers are added into sums per column;
 * the columns of each output pixel are then added up and divided. The readers cannot go back, so
 * rows must be asked for in rising order, as the loops do.
 */
#include "imaging/flate_average.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace leafwend {
namespace {

// An image stream's rows, inflated and unfiltered one at a time, forwards only.
class FlateRows {
 public:
  // The buffers are sized from samples_, which therefore has to be declared before them. Both
  // unfiltered rows start as zeros, which is what PNG takes for the row above the first. Without
  // PNG rows they stay empty and raw_ is the row itself.
  explicit FlateRows(const FlateImage& image)
      : image_(image),
        samples_(std::size_t{image.raster.width} * image.raster.components),
        raw_(samples_ + (image.raster.png_rows ? 1 : 0)),
        previous_(image.raster.png_rows ? samples_ : 0),
        current_(image.raster.png_rows ? samples_ : 0) {}
  // A copy would share zlib's state and end it twice.
  FlateRows(const FlateRows&) = delete;
  FlateRows& operator=(const FlateRows&) = delete;
  ~FlateRows() {
    if (started_) inflateEnd(&stream_);
  }

  std::optional<std::string> start() {
    if (inflateInit(&stream_) != Z_OK) return "zlib을 시작하지 못했습니다";
    started_ = true;
    stream_.next_in = const_cast<Bytef*>(image_.bytes.data());
    // All the input is handed over at once, so avail_in at 0 means that no more will come.
    stream_.avail_in = static_cast<uInt>(image_.bytes.size());
    return std::nullopt;
  }

  // Row `y`, at or after the last one asked for; null when the stream fails first.
  const std::uint8_t* row(std::uint32_t y, std::string& error) {
    // Skipped rows are still read, since zlib and the PNG filters build on what came before.
    // Asking for the same row again returns it unread, which stretching relies on: 2 rows
    // stretched to 4 are asked for as 0, 0, 1, 1. The pointer holds good until a later row is
    // read.
    while (next_ <= y) {
      if (!read_row(error)) return nullptr;
      ++next_;
    }
    return image_.raster.png_rows ? current_.data() : raw_.data();
  }

 private:
  bool read_row(std::string& error) {
    stream_.next_out = raw_.data();
    stream_.avail_out = static_cast<uInt>(raw_.size());
    while (stream_.avail_out > 0) {
      const int status = inflate(&stream_, Z_NO_FLUSH);
      // Tested before the status, because the last row can fill up in the same call that reports
      // the stream's end.
      if (stream_.avail_out == 0) break;
      // The stream's end, or no more bytes to go on with.
      if (status == Z_STREAM_END || (status == Z_BUF_ERROR && stream_.avail_in == 0)) {
        error = "그림의 데이터가 " + std::to_string(next_) + "줄에서 끝납니다";
        return false;
      }
      if (status != Z_OK) {
        error = std::string("그림의 압축이 깨졌습니다: ") + (stream_.msg ? stream_.msg : zError(status));
        return false;
      }
    }
    return !image_.raster.png_rows || unfilter(error);
  }

  // PNG's filters, each byte from the raw one and its neighbours left, up and
  // up-left; one loop for each, as a test per byte cost a third of the inflate.
  bool unfilter(std::string& error) {
    // The row finished last becomes the row above without a copy, and the older one is
    // overwritten.
    std::swap(previous_, current_);
    const std::uint8_t filter = raw_[0];
    const std::uint8_t* line = raw_.data() + 1;
    // The distance back to the same channel of the pixel to the left: 3 bytes for RGB, 1 for grey.
    const std::size_t step = std::min<std::size_t>(image_.raster.components, samples_);
    std::uint8_t* out = current_.data();
    const std::uint8_t* up = previous_.data();
    // Filter sums wrap modulo 256, as PNG defines them: 200 + 100 is stored as 44.
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    switch (filter) {
      case 0:
        std::copy(line, line + samples_, out);
        break;
      case 1:
        std::copy(line, line + step, out);
        for (std::size_t i = step; i < samples_; ++i) out[i] = byte(line[i] + out[i - step]);
        break;
      case 2:
        for (std::size_t i = 0; i < samples_; ++i) out[i] = byte(line[i] + up[i]);
        break;
      case 3:
        for (std::size_t i = 0; i < step; ++i) out[i] = byte(line[i] + (up[i] >> 1));
        // The sum is an int and does not wrap before it is halved: 200 and 100 average to 150.
        for (std::size_t i = step; i < samples_; ++i) out[i] = byte(line[i] + ((out[i - step] + up[i]) >> 1));
        break;
      case 4:
        // With nothing to the left, Paeth predicts the byte above.
        for (std::size_t i = 0; i < step; ++i) out[i] = byte(line[i] + up[i]);
        for (std::size_t i = step; i < samples_; ++i) {
          // The distances are from left + above - corner to each neighbour, with the terms
          // cancelled. Left 10, above 20 and corner 12 give 8, 2 and 6, so above is predicted.
          // Ties go to left, then above.
          const int left = out[i - step], above = up[i], corner = up[i - step];
          const int to_left = std::abs(above - corner), to_above = std::abs(left - corner),
                    to_corner = std::abs(left + above - 2 * corner);
          const int predicted = to_left <= to_above && to_left <= to_corner ? left : to_above <= to_corner ? above : corner;
          out[i] = byte(line[i] + predicted);
        }
        break;
      default:
        error = "PNG 필터 " + std::to_string(filter) + "은(는) 없습니다";
        return false;
    }
    return true;
  }

  FlateImage image_;
  std::size_t samples_;
  z_stream stream_{};
  bool started_ = false;
  std::uint32_t next_ = 0;
  std::vector<std::uint8_t> raw_, previous_, current_;
};

// As a Uint8ClampedArray stores a number: NaN and below 0 as 0, above 255 as
// 255, otherwise to the nearest, ties to even (the default rounding mode).
std::uint8_t clamped(double value) {
  // Written as a negation because NaN fails every comparison.
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<std::uint8_t>(std::nearbyint(value));
}

// floor(a * b / c), as PDF.js's index maps compute it in doubles: exact for these sizes.
std::uint32_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return static_cast<std::uint32_t>(a * b / c); }

}  // namespace

std::optional<std::string> average_flate_image(const FlateImage& colour, const std::optional<FlateImage>& mask,
                                               FitSize fit, std::vector<std::uint8_t>& pixels) {
  const FlateRaster& c = colour.raster;
  if (c.components != 1 && c.components != 3) return "그림의 색 성분이 1이나 3이 아닙니다";
  if (mask && mask->raster.components != 1) return "마스크의 색 성분이 1이 아닙니다";
  const std::uint32_t full_width = std::max(c.width, mask ? mask->raster.width : 0);
  const std::uint32_t full_height = std::max(c.height, mask ? mask->raster.height : 0);
  if (c.width == 0 || c.height == 0 || (mask && (mask->raster.width == 0 || mask->raster.height == 0)))
    return "그림의 크기가 0입니다";
  // With the fit no larger than the stretched image, each output pixel covers at least one column
  // and one row, so `area` below is never 0.
  if (fit.width == 0 || fit.height == 0 || fit.width > full_width || fit.height > full_height)
    return "줄일 크기가 그림보다 큽니다";

  FlateRows colour_rows(colour);
  std::optional<FlateRows> mask_rows;
  if (auto error = colour_rows.start()) return error;
  if (mask) {
    // Built in place, as a FlateRows cannot be copied.
    mask_rows.emplace(*mask);
    if (auto error = mask_rows->start()) return error;
  }

  // Which source pixel each column of the stretched image takes, and which
  // of those columns each output pixel covers.
  std::vector<std::uint32_t> colour_x(full_width), mask_x(mask ? full_width : 0), bounds(fit.width + 1);
  // Offsets in samples, not pixels: an RGB image 2 wide stretched to 4 gives 0, 0, 3, 3.
  for (std::uint32_t x = 0; x < full_width; ++x) colour_x[x] = scaled(x, c.width, full_width) * c.components;
  for (std::uint32_t x = 0; x < mask_x.size(); ++x) mask_x[x] = scaled(x, mask->raster.width, full_width);
  // Output pixel i covers the columns from bounds[i] up to but not including bounds[i + 1]. For 10
  // columns into 4 pixels the bounds are 0, 2, 5, 7, 10, so each column counts once.
  for (std::uint32_t i = 0; i <= fit.width; ++i) bounds[i] = scaled(i, full_width, fit.width);

  const std::uint32_t channels = averaged_channels(colour, mask);
  pixels.assign(std::size_t{fit.width} * fit.height * channels, 0);
  // Four sums a column. They are 64 bits wide because a white, opaque pixel adds 255 × 255, and
  // 66,052 of those overflow 32 bits.
  std::vector<std::uint64_t> sums(std::size_t{full_width} * 4);
  std::string error;
  std::uint8_t* out = pixels.data();
  // For grey all three point at the one sample, so the same loops serve both kinds.
  const std::size_t green = c.components == 3 ? 1 : 0, blue = c.components == 3 ? 2 : 0;
  for (std::uint32_t row = 0; row < fit.height; ++row) {
    const std::uint32_t y0 = scaled(row, full_height, fit.height), y1 = scaled(row + 1, full_height, fit.height);
    std::fill(sums.begin(), sums.end(), 0);
    for (std::uint32_t y = y0; y < y1; ++y) {
      const std::uint8_t* samples = colour_rows.row(scaled(y, c.height, full_height), error);
      if (!samples) return error;
      std::uint64_t* sum = sums.data();
      if (!mask) {
        for (std::uint32_t x = 0; x < full_width; ++x, sum += 4) {
          const std::uint8_t* p = samples + colour_x[x];
          sum[0] += p[0], sum[1] += p[green], sum[2] += p[blue];
        }
        continue;
      }
      const std::uint8_t* alpha = mask_rows->row(scaled(y, mask->raster.height, full_height), error);
      if (!alpha) return error;
      for (std::uint32_t x = 0; x < full_width; ++x, sum += 4) {
        const std::uint32_t opacity = alpha[mask_x[x]];
        if (opacity == 0) continue;
        const std::uint8_t* p = samples + colour_x[x];
        sum[0] += p[0] * opacity, sum[1] += p[green] * opacity, sum[2] += p[blue] * opacity, sum[3] += opacity;
      }
    }
    for (std::uint32_t i = 0; i < fit.width; ++i, out += channels) {
      std::uint64_t r = 0, g = 0, b = 0, a = 0;
      for (std::uint32_t x = bounds[i]; x < bounds[i + 1]; ++x) {
        const std::uint64_t* sum = &sums[std::size_t{x} * 4];
        r += sum[0], g += sum[1], b += sum[2], a += sum[3];
      }
      const double area = double(y1 - y0) * double(bounds[i + 1] - bounds[i]);
      if (channels == 1) {
        out[0] = clamped(double(r) / area);
      } else if (channels == 3) {
        out[0] = clamped(double(r) / area), out[1] = clamped(double(g) / area), out[2] = clamped(double(b) / area);
      } else if (a > 0) {
        // Colour is divided by the total opacity, so hidden pixels do not tint it, and alpha by
        // the area. Red 200 at opacity 255 beside a pixel at opacity 0 gives red 200 and alpha
        // 127.5, stored as 128. Where nothing is opaque, the pixel keeps the zeros from assign.
        out[0] = clamped(double(r) / double(a)), out[1] = clamped(double(g) / double(a));
        out[2] = clamped(double(b) / double(a)), out[3] = clamped(double(a) / area);
      }
    }
  }
  return std::nullopt;
}

}  // namespace leafwend
