// flate_image as the channel hands it over: pixels averaged as PDF.js averages
// them (with and without a soft mask, either one the larger), PNG rows,
// streams that end or break early, and the argument checks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/flate_commands.h"
#include "bridge/picture_answer.h"
#include "imaging/flate_average.h"
#include "storage/file_access.h"
#include "command_support.h"

namespace leafwend {
namespace {

using test::Bytes;
using test::Headers;

// compressBound gives the worst-case length, so compress2 cannot run out of room. `size` goes in
// as the capacity and comes back as the length written, which the resize then trims to.
Bytes zlib_of(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  // EXPECT and not ASSERT, because gtest's fatal checks return without a value and only fit
  // functions returning void.
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 6), Z_OK);
  out.resize(size);
  return out;
}

// The rows of `pixels` each after a PNG filter byte, the filters taking turns
// 0 to 4 row by row, as an encoder with a PNG predictor writes them.
Bytes png_filtered(const Bytes& pixels, std::uint32_t width, std::uint32_t components) {
  // Widened before the multiplication so the row length is computed in size_t and not in 32 bits.
  const std::size_t stride = std::size_t{width} * components;
  Bytes out;
  // `pixels` must hold whole rows of at least one byte: a partial last row would still be read to
  // its full stride.
  for (std::size_t row = 0; row * stride < pixels.size(); ++row) {
    const int filter = static_cast<int>(row % 5);
    out.push_back(static_cast<std::uint8_t>(filter));
    // Points into the unfiltered pixels, so line[i - stride] is the same byte one row up. PNG
    // predicts from the original neighbours, never from filtered ones.
    const std::uint8_t* line = &pixels[row * stride];
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same channel of the pixel before, hence a step of `components`
      // bytes. Neighbours outside the picture count as 0, as PNG has it.
      const int left = i >= components ? line[i - components] : 0;
      const int up = row > 0 ? line[i - stride] : 0;
      const int corner = row > 0 && i >= components ? line[i - stride - components] : 0;
      const int estimate = left + up - corner;
      // Paeth takes the neighbour nearest to left + up - corner, and ties go to left, then up.
      // With left 10, up 20 and corner 15 the estimate is 15, the distances are 5, 5 and 0, and
      // the corner wins.
      const int paeth = std::abs(estimate - left) <= std::abs(estimate - up) &&
                                std::abs(estimate - left) <= std::abs(estimate - corner)
                            ? left
                        : std::abs(estimate - up) <= std::abs(estimate - corner) ? up
                                                                                 : corner;
      // Indexed by the filter number: none, left, up, average, Paeth. The sum for the average is
      // taken in int, so 255 + 255 does not wrap before it is halved.
      const int predicted[] = {0, left, up, (left + up) >> 1, paeth};
      // The difference is kept modulo 256. A byte 5 predicted as 10 is written as 251, and the
      // reader gets 251 + 10 = 261, which wraps back to 5.
      out.push_back(static_cast<std::uint8_t>(line[i] - predicted[filter]));
    }
  }
  return out;
}

// Uncompressed pixels, row by row without padding: width × height × components bytes. For a mask,
// components is 1 and each byte is an opacity.
struct Raster {
  std::uint32_t width, height, components;
  Bytes pixels;
};

const Bytes kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kWhite = {255, 255, 255};

// A width × height RGB picture in four quarters: red, green / blue, white.
Raster quarters(std::uint32_t width, std::uint32_t height) {
  Raster raster{width, height, 3, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // The halves are whole-number divisions, so with an odd size the right and bottom quarters
      // take the extra column or row.
      const Bytes& c = y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
      raster.pixels.insert(raster.pixels.end(), c.begin(), c.end());
    }
  return raster;
}

// Owns the compressed bytes. FlateImage only refers to them, so a Streams has to live until the
// averaging call has returned.
struct Streams {
  Bytes image, mask;
};

// Returns the reason for a failure, or nothing when `rgba` holds the result. A null `mask` means
// no soft mask, and streams.mask is then not looked at. `png_rows` applies to the image alone; the
// mask is passed as one unfiltered channel.
std::optional<std::string> average(const Streams& streams, const Raster& image, const Raster* mask, FitSize fit,
                                   Bytes& rgba, bool png_rows = false) {
  std::optional<FlateImage> masked;
  if (mask) masked = FlateImage{streams.mask, {mask->width, mask->height, 1, false}};
  return average_flate_image({streams.image, {image.width, image.height, image.components, png_rows}}, masked, fit,
                             rgba);
}

// Without a mask the pixels come in the image's own channels, RGBA with one.
TEST(FlateAverage, MakesEachPixelTheMeanOfThoseItCoversWeightedByTheMask) {
  const Raster four = quarters(4, 4);
  const Raster pair = {2, 1, 3, {255, 0, 0, 0, 0, 255}};  // red, blue
  const Raster one = {1, 1, 3, {10, 20, 30}};
  // With a mask, each colour is the sum of colour × opacity divided by the sum of opacities, and
  // the alpha is the plain mean of the opacities. For red at 51 beside blue at 204 the opacities
  // add up to 255, so red is 255 × 51 / 255 = 51, blue is 204, and alpha is 127.5, rounded to the
  // even 128. Where the opacities add up to 0, all four channels are expected to be 0. Without a
  // mask the mean is plain: (0 + 255 + 100) / 3 gives 118.
  const struct {
    const char* name;
    Raster image;
    std::optional<Raster> mask;
    FitSize fit;
    Bytes pixels;
  } cases[] = {
      {"quarters halved", four, {}, {2, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
      {"a mean that is no whole number", {3, 1, 3, {0, 0, 0, 255, 255, 255, 100, 50, 1}}, {}, {1, 1}, {118, 102, 85}},
      // Three columns into two: the first alone, then the mean of two (177.5 and 152.5 round to even).
      {"columns split unevenly, halves to even", {3, 1, 3, {0, 0, 0, 255, 255, 255, 100, 50, 1}}, {}, {2, 1},
       {0, 0, 0, 178, 152, 128}},
      {"grey", {2, 2, 1, {0, 255, 255, 0}}, {}, {1, 1}, {128}},
      {"grey columns", {4, 1, 1, {0, 10, 20, 31}}, {}, {2, 1}, {5, 26}},
      {"a transparent pixel's colour counts for nothing", pair, Raster{2, 1, 1, {255, 0}}, {1, 1}, {255, 0, 0, 128}},
      {"colours in proportion to their opacity", pair, Raster{2, 1, 1, {51, 204}}, {1, 1}, {51, 0, 204, 128}},
      {"wholly transparent", pair, Raster{2, 1, 1, {0, 0}}, {1, 1}, {0, 0, 0, 0}},
      {"a larger mask stretches the image", one, Raster{2, 2, 1, {255, 0, 0, 255}}, {2, 2},
       {10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255}},
      {"the same, averaged", one, Raster{2, 2, 1, {255, 0, 0, 255}}, {1, 1}, {10, 20, 30, 128}},
      {"a larger image stretches the mask", quarters(2, 2), Raster{1, 1, 1, {128}}, {2, 2},
       {255, 0, 0, 128, 0, 255, 0, 128, 0, 0, 255, 128, 255, 255, 255, 128}},
  };
  for (const auto& c : cases) {
    // A case without a mask gets an empty mask stream, which goes unused because the mask pointer
    // below is null.
    const Streams streams{zlib_of(c.image.pixels), c.mask ? zlib_of(c.mask->pixels) : Bytes{}};
    Bytes pixels;
    const auto failed = average(streams, c.image, c.mask ? &*c.mask : nullptr, c.fit, pixels);
    EXPECT_FALSE(failed) << c.name << ": " << failed.value_or("");
    EXPECT_EQ(pixels, c.pixels) << c.name;
  }
}

// Ten rows take the filters through two rounds, so filters 1 to 4 all run with a row above them,
// and each is met twice.
TEST(FlateAverage, UndoesEveryPngFilter) {
  // One and three components change how far back the left neighbour lies, which a reader stepping
  // by a fixed single byte would get wrong for RGB.
  for (const std::uint32_t components : {1u, 3u}) {
    Raster image{7, 10, components, {}};
    // The values wrap at 256 and vary along and across the rows, so the neighbours differ and a
    // mixed-up predictor shows in the pixels.
    for (std::uint32_t i = 0; i < image.width * image.height * components; ++i)
      image.pixels.push_back(static_cast<std::uint8_t>(i * 37 + (i / 7) * 11));
    Bytes pixels;
    // The fit equals the image's size, so each answer pixel covers exactly one source pixel and
    // averaging changes nothing. Any difference comes from undoing the filters.
    const auto failed = average({zlib_of(png_filtered(image.pixels, image.width, components)), {}}, image, nullptr,
                                {image.width, image.height}, pixels, true);
    ASSERT_FALSE(failed) << *failed;
    EXPECT_EQ(pixels, image.pixels) << components << " components";
  }
}

TEST(FlateAverage, RefusesStreamsThatEndOrBreakBeforeTheLastRowButNotAMissingTail) {
  const Raster four = quarters(4, 4);
  const Bytes whole = zlib_of(four.pixels);
  // 36 of the 48 bytes, compressed as a complete stream of their own: zlib finds nothing wrong,
  // and only the count of rows gives the shortage away.
  Bytes three_rows = zlib_of(Bytes(four.pixels.begin(), four.pixels.begin() + 4 * 3 * 3));
  Bytes cut = whole;
  // How many rows come out before the cut depends on the compressed data, so the expected error
  // below stops before the number.
  cut.resize(whole.size() / 2);
  Bytes broken = whole;
  // The two-byte zlib header stays as it was, so the stream is accepted at first and fails inside
  // the deflate data: 0xFF opens with the reserved block type.
  for (std::size_t i = 2; i < broken.size(); ++i) broken[i] = 0xFF;
  Bytes no_checksum = whole;
  // A zlib stream ends with a four-byte Adler-32 checksum. Without it all four rows can still be
  // unpacked, so the picture is expected to come through.
  no_checksum.resize(whole.size() - 4);
  Bytes bad_filter = png_filtered(four.pixels, 4, 3);
  // Each filtered row takes 1 + 4 × 3 = 13 bytes, so the third starts at 26. PNG defines filters 0
  // to 4, which makes 5 the first number out of range.
  bad_filter[(4 * 3 + 1) * 2] = 5;  // the third row's filter byte
  const struct {
    const char* name;
    Bytes stream;
    bool png_rows;
    FitSize fit;
    // The start of the expected reason, since zlib's own words or a row count may follow. Empty
    // means the call has to succeed.
    std::string error;
  } cases[] = {
      {"three rows of four", three_rows, false, {2, 2}, "그림의 데이터가 3줄에서 끝납니다"},
      {"cut in the middle", cut, false, {2, 2}, "그림의 데이터가 "},
      {"broken", broken, false, {2, 2}, "그림의 압축이 깨졌습니다: "},
      {"a filter PNG does not have", zlib_of(bad_filter), true, {2, 2}, "PNG 필터 5은(는) 없습니다"},
      {"larger than the image", whole, false, {5, 4}, "줄일 크기가 그림보다 큽니다"},
      {"no checksum after the last row", no_checksum, false, {2, 2}, ""},
  };
  for (const auto& c : cases) {
    Bytes rgba;
    const auto failed = average({c.stream, {}}, four, nullptr, c.fit, rgba, c.png_rows);
    if (c.error.empty()) {
      EXPECT_FALSE(failed) << c.name << ": " << failed.value_or("");
      // The 2 × 2 fit in RGB without alpha: 2 × 2 × 3 bytes.
      EXPECT_EQ(rgba.size(), 12u) << c.name;
    } else {
      // Fatal, because the next line reads the reason and there is none if the call succeeded.
      ASSERT_TRUE(failed) << c.name;
      EXPECT_TRUE(failed->starts_with(c.error)) << c.name << ": " << *failed;
    }
  }
}

// Only builds the call. `raw` false stands for a body that came as JSON, which the command has to
// refuse.
Call flate_call(Headers headers, Bytes body, bool raw = true) {
  return test::raw_call("flate_image", std::move(headers), std::move(body), raw);
}

// A complete set of valid headers without a mask. The cases below change a copy of it, so each
// refusal can be traced to what was changed.
const Headers kImage = {{"x-image-width", "300"},  {"x-image-height", "400"},  {"x-image-components", "3"},
                        {"x-image-predictor", "1"}, {"x-fit-width", "30"},      {"x-fit-height", "40"}};
// The mask's headers, valid together with kImage: twice the image's size each way, with PNG rows.
// x-image-bytes says where in the body the image ends and the mask begins.
const Headers kMask = {{"x-mask-width", "600"}, {"x-mask-height", "800"}, {"x-mask-predictor", "12"},
                       {"x-image-bytes", "3"}};

// Works on its own copy, so the shared constants stay whole. An empty value removes the header,
// which means this helper cannot produce a header that is present but empty.
Headers with(Headers headers, const Headers& changes) {
  for (const auto& [name, value] : changes) {
    if (value.empty()) headers.erase(name);
    else headers[name] = value;
  }
  return headers;
}

TEST(FlateImageArgs, BodyAndHeadersAreCheckedInOrder) {
  // Not a zlib stream, yet the good call at the end accepts it: the argument checks do not unpack
  // anything.
  const Bytes body = {1, 2, 3, 4, 5};
  Headers masked = kImage;
  masked.insert(kMask.begin(), kMask.end());
  const std::string prefix = "invalid args for command `flate_image`: ";
  // Errors about one header name it after "invalid args"; errors about the body or about several
  // values together use `prefix`.
  const auto header = [](const char* name, const std::string& rule) {
    return "invalid args `" + std::string(name) + "` for command `flate_image`: " + rule;
  };
  // Limits are tried just past their edge: 65535 × 4097 is 268496895 pixels, over 268435456, while
  // 4096 rows would give 268431360 and pass. Two components lie within 1 to 3 and fail a second
  // check, so their message differs from the one for 4. With a mask, a five-byte body allows at
  // most 4 bytes of image, leaving one for the mask.
  const struct {
    const char* name;
    Call call;
    std::string error;
  } cases[] = {
      {"a JSON body", flate_call(kImage, body, false), prefix + "expected raw bytes of a compressed image"},
      {"too many bytes", flate_call(kImage, Bytes(kFlateMaxBytes + 1, 0)), prefix + "67108865 bytes is more than 67108864"},
      {"no width", flate_call(with(kImage, {{"x-image-width", ""}}), body),
       header("x-image-width", "command flate_image missing required header x-image-width")},
      {"height 65536", flate_call(with(kImage, {{"x-image-height", "65536"}}), body),
       header("x-image-height", "expected a whole number from 1 to 65535")},
      {"2 components", flate_call(with(kImage, {{"x-image-components", "2"}}), body),
       header("x-image-components", "expected 1 or 3")},
      {"4 components", flate_call(with(kImage, {{"x-image-components", "4"}}), body),
       header("x-image-components", "expected a whole number from 1 to 3")},
      {"a TIFF predictor", flate_call(with(kImage, {{"x-image-predictor", "2"}}), body),
       header("x-image-predictor", "expected 1 or a PNG predictor (10 to 15)")},
      {"a mask without its predictor", flate_call(with(masked, {{"x-mask-predictor", ""}}), body),
       header("x-mask-predictor", "command flate_image missing required header x-mask-predictor")},
      {"a mask taking the whole body", flate_call(with(masked, {{"x-image-bytes", "5"}}), body),
       header("x-image-bytes", "expected a whole number from 1 to 4")},
      {"no fit height", flate_call(with(kImage, {{"x-fit-height", ""}}), body),
       header("x-fit-height", "command flate_image missing required header x-fit-height")},
      {"too many pixels", flate_call(with(kImage, {{"x-image-width", "65535"}, {"x-image-height", "4097"}}), body),
       prefix + "65535 × 4097 pixels is more than 268435456"},
      {"a fit wider than the image", flate_call(with(kImage, {{"x-fit-width", "301"}}), body),
       prefix + "the fit is larger than the image"},
      {"a fit more than an answer carries", flate_call(with(kImage, {{"x-image-width", "4000"}, {"x-image-height", "4000"},
                                                                      {"x-fit-width", "3500"}, {"x-fit-height", "3500"}}),
                                                       body),
       prefix + "the fit is more than an answer may carry"},
  };
  for (const auto& c : cases) {
    const auto extracted = flate_image_args(c.call);
    // Fatal, because std::get on the next line throws if the checks let the call through.
    ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(extracted)) << c.name;
    EXPECT_EQ(std::get<ErrorAnswer>(extracted).text, c.error) << c.name;
  }
  // A mask twice the image's size lets the fit be larger than the image itself.
  const auto call = flate_call(with(masked, {{"x-fit-width", "500"}}), body);
  // The arguments point into call.body, so `call` is a named variable that outlives them.
  const auto extracted = flate_image_args(call);
  ASSERT_TRUE(std::holds_alternative<FlateImageArgs>(extracted));
  const auto& args = std::get<FlateImageArgs>(extracted);
  EXPECT_EQ(args.image.bytes.data(), call.body.data());  // the body is never copied
  EXPECT_EQ(args.image.bytes.size(), 3u);
  // The mask starts right where the image's 3 bytes end and takes the remaining 2 of the 5.
  EXPECT_EQ(args.mask->bytes.data(), call.body.data() + 3);
  EXPECT_EQ(args.mask->bytes.size(), 2u);
  // Predictor 12 is one of the PNG predictors and turns row filters on for the mask; the image's
  // predictor 1 leaves them off.
  EXPECT_TRUE(args.mask->raster.png_rows);
  EXPECT_FALSE(args.image.raster.png_rows);
  // No header gives the mask's components; a soft mask has one channel.
  EXPECT_EQ(args.mask->raster.components, 1u);
  EXPECT_EQ(args.fit.width, 500u);
}

class FlateImageCommand : public test::CommandFixture {};

TEST_F(FlateImageCommand, AnswersPixelsInAMemoryFileOnTheWorkerPoolAndFailuresAsErrors) {
  EXPECT_EQ(run_on("flate_image"), RunOn::Worker);
  // Each pixel of the 2 × 2 fit covers 4 × 3 pixels of a single colour, so the expected bytes are
  // exact.
  const Raster image = quarters(8, 6);
  Bytes body = zlib_of(image.pixels);
  // Taken before the mask is appended, while the body is still the image's stream alone.
  const auto split = std::to_string(body.size());
  // Opaque everywhere: the colours stay as they are and the answer gains an alpha of 255.
  const Bytes mask = zlib_of(Bytes(8 * 6, 255));
  body.insert(body.end(), mask.begin(), mask.end());
  const Headers headers = {{"x-image-width", "8"}, {"x-image-height", "6"}, {"x-image-components", "3"},
                           {"x-image-predictor", "1"}, {"x-mask-width", "8"}, {"x-mask-height", "6"},
                           {"x-mask-predictor", "1"}, {"x-image-bytes", split}, {"x-fit-width", "2"},
                           {"x-fit-height", "2"}};
  // Twice: the second goes into the buffer the first one left.
  for (int round = 0; round < 2; ++round) {
    // The handler is called directly to get at the file range itself, which is then read back to
    // compare bytes.
    const auto answer = table_.find("flate_image")->handler(flate_call(headers, body));
    ASSERT_TRUE(std::holds_alternative<FileRangeAnswer>(answer));
    auto read = read_file_range(std::get<FileRangeAnswer>(answer));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
    const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
    // Width, height and channels, each as four bytes with the lowest first: 2, 2 and 4 for RGBA.
    const Bytes head = {2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + kPictureHeadBytes), head);
    EXPECT_EQ(Bytes(bytes.begin() + kPictureHeadBytes, bytes.end()),
              (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
  }
  // Without the mask: RGB.
  Headers unmasked = headers;
  // All four go together, since they describe the mask and where it begins in the body.
  for (const char* name : {"x-mask-width", "x-mask-height", "x-mask-predictor", "x-image-bytes"}) unmasked.erase(name);
  const auto answer = table_.find("flate_image")->handler(flate_call(unmasked, zlib_of(image.pixels)));
  ASSERT_TRUE(std::holds_alternative<FileRangeAnswer>(answer));
  auto read = read_file_range(std::get<FileRangeAnswer>(answer));
  const Bytes rgb = {2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(read), rgb);
  // Cuts the end off the mask's stream only. x-image-bytes still fits the body, so the argument
  // checks pass and the failure comes from the unpacking.
  body.resize(body.size() - mask.size() / 2);
  EXPECT_TRUE(run(flate_call(headers, body)).starts_with("error: 그림을 줄이지 못했습니다: "));
}

}  // namespace
}  // namespace leafwend
