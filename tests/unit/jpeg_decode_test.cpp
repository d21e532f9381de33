// jpeg_decode as the channel hands it over: the argument checks, the size
// libjpeg-turbo's scaling picks, the decoded pixels, and pictures it refuses.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/jpeg_commands.h"
#include "imaging/jpeg_decode.h"
#include "storage/file_access.h"
#include "command_support.h"

namespace leafwend {
namespace {

using test::Bytes;
using test::Headers;

// Ints, so that sums of channels do not wrap at 256.
struct Rgb {
  int r, g, b;
};

// A width × height picture in four quarters: red, green / blue, white.
Bytes quarters_jpeg(int width, int height, int format = TJPF_RGB, int subsampling = TJSAMP_444) {
  // In the order of row × 2 + column, which is how the loop below picks a quarter.
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const int channels = tjPixelSize[format];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = colours[(y >= height / 2) * 2 + (x >= width / 2)];
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
      if (format == TJPF_CMYK) {
        // Each ink is the complement of its colour, with no black. The tests only check that CMYK
        // is refused, so these values are never compared.
        p[0] = 255 - c.r, p[1] = 255 - c.g, p[2] = 255 - c.b, p[3] = 0;
      } else if (format == TJPF_GRAY) {
        // The plain mean, so the red quarter becomes 255 / 3 = 85, the value the grey test looks
        // for.
        p[0] = static_cast<unsigned char>((c.r + c.g + c.b) / 3);
      } else {
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null `out` the library allocates the buffer itself. The pitch of 0 means rows without
  // padding, and quality 95 keeps the flat colours close to the originals.
  EXPECT_EQ(tjCompress2(handle, pixels.data(), width, 0, height, format, &out, &size, subsampling, 95, 0), 0);
  // Copied out first, because the buffer belongs to the library and has to go back through tjFree.
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// Reads four bytes with the lowest first. The top byte is widened to unsigned before its shift,
// since shifting it as an int could reach the sign bit.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// What the decoder reported together with the bytes it wrote, so that `pixel` can find its way by
// width and channels.
struct Picture {
  JpegPicture facts;
  std::vector<std::uint8_t> pixels;
};

// The decoded picture, or the reason.
std::variant<Picture, std::string> decode(const Bytes& jpeg, JpegSize least, std::uint64_t most_bytes = 1 << 20) {
  std::vector<std::uint8_t> pixels;
  // The pixels come back through the reference and the size and channels through the result, which
  // holds a string instead when the picture is refused.
  auto decoded = decode_jpeg_to_fit(jpeg, least, most_bytes, pixels);
  if (auto* reason = std::get_if<std::string>(&decoded)) return *reason;
  return Picture{std::get<JpegPicture>(decoded), std::move(pixels)};
}

// The RGB of pixel (x, y) of a decoded picture, grey spread to all three.
std::vector<int> pixel(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  const auto channels = picture.facts.channels;
  // Rows follow each other without padding, so the position is the pixel's number times the
  // channels. x and y must lie inside the scaled size, not the original one.
  const std::size_t at = (std::size_t{y} * picture.facts.size.width + x) * channels;
  const auto& p = picture.pixels;
  return channels == 1 ? std::vector<int>{p[at], p[at], p[at]} : std::vector<int>{p[at], p[at + 1], p[at + 2]};
}

// JPEG is lossy, so each channel may be off by up to 12. `where` is added to the message of any of
// the three checks that fails.
void expect_near(const std::vector<int>& actual, Rgb expected, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_NEAR(actual[0], expected.r, 12);
  EXPECT_NEAR(actual[1], expected.g, 12);
  EXPECT_NEAR(actual[2], expected.b, 12);
}

TEST(JpegScaledSize, PicksTheSmallestStepAtLeastTheLeastSize) {
  // The list runs from the largest step to the smallest and includes two above 1, which have to be
  // passed over.
  const std::vector<JpegScale> eighths = {{2, 1}, {15, 8}, {1, 1}, {7, 8}, {3, 4}, {5, 8}, {1, 2}, {3, 8}, {1, 4}, {1, 8}};
  // A scaled side is side × step, rounded up: 3508 × 5/8 = 2192.5 becomes 2193. Both sides must
  // reach the least size. For 2550 × 3300 and a least of 600 × 1000, 1/4 gives 638 × 825, wide
  // enough but too low, so 3/8 with 957 × 1238 is taken.
  const struct {
    JpegSize full, least, expected;
  } cases[] = {
      {{2480, 3508}, {1240, 1754}, {1240, 1754}},  // exactly half
      {{2480, 3508}, {1241, 1754}, {1550, 2193}},  // a pixel more: 5/8, rounded up
      {{2480, 3508}, {300, 420}, {310, 439}},      // a cover: 1/8
      {{2480, 3508}, {1, 1}, {310, 439}},          // never below 1/8
      {{2480, 3508}, {2480, 3508}, {2480, 3508}},  // whole; steps above 1 are never taken
      {{2480, 3508}, {3000, 10}, {2480, 3508}},    // more than the picture: whole
      {{2550, 3300}, {600, 1000}, {957, 1238}},    // the taller need decides: 3/8
      {{9, 9}, {2, 2}, {2, 2}},                    // 9/8 rounded up
  };
  for (const auto& c : cases) {
    const JpegSize got = jpeg_scaled_size(c.full, c.least, eighths);
    EXPECT_EQ(got, c.expected) << c.full.width << "x" << c.full.height << " for " << c.least.width << "x"
                               << c.least.height << ": got " << got.width << "x" << got.height;
  }
  // Without any steps to choose from, the picture keeps its whole size.
  EXPECT_EQ(jpeg_scaled_size({100, 80}, {10, 10}, {}), (JpegSize{100, 80}));
}

TEST(JpegDecode, DecodesToTheSmallestScaledSizeWithItsColours) {
  const Bytes jpeg = quarters_jpeg(64, 48);
  // For a least size of 17 × 12, 1/4 would give 16 × 12, one column short, so the next step 3/8
  // gives 24 × 18. For 1 × 1 the smallest step, 1/8, gives 8 × 6.
  const struct {
    JpegSize least, expected;
  } cases[] = {{{64, 48}, {64, 48}}, {{32, 24}, {32, 24}}, {{17, 12}, {24, 18}}, {{1, 1}, {8, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.least.width) + "x" + std::to_string(c.least.height));
    auto decoded = decode(jpeg, c.least);
    // The reason is read only when the check fails, as gtest evaluates the streamed message just
    // then; on success std::get would throw.
    ASSERT_TRUE(std::holds_alternative<Picture>(decoded)) << std::get<std::string>(decoded);
    const auto& picture = std::get<Picture>(decoded);
    const auto [w, h] = c.expected;
    ASSERT_EQ(picture.facts.size, c.expected);
    ASSERT_EQ(picture.facts.channels, 3u);
    ASSERT_EQ(picture.pixels.size(), std::size_t{w} * h * 3);
    // Samples the middle of each quarter, away from the borders where compression and scaling
    // blend neighbouring colours.
    expect_near(pixel(picture, w / 4, h / 4), {255, 0, 0}, "top left");
    expect_near(pixel(picture, w * 3 / 4, h / 4), {0, 255, 0}, "top right");
    expect_near(pixel(picture, w / 4, h * 3 / 4), {0, 0, 255}, "bottom left");
    expect_near(pixel(picture, w * 3 / 4, h * 3 / 4), {255, 255, 255}, "bottom right");
  }
}

TEST(JpegDecode, GreyPicturesComeAsGreyAndSubsampledOnesAsRgb) {
  // 32 × 32 at 1/4 is exactly the 8 × 8 asked for, with one byte per pixel.
  auto grey = decode(quarters_jpeg(32, 32, TJPF_GRAY, TJSAMP_GRAY), {8, 8});
  ASSERT_TRUE(std::holds_alternative<Picture>(grey));
  EXPECT_EQ(std::get<Picture>(grey).facts.channels, 1u);
  EXPECT_EQ(std::get<Picture>(grey).pixels.size(), 8u * 8u);
  expect_near(pixel(std::get<Picture>(grey), 2, 2), {85, 85, 85}, "grey red quarter");
  // With 4:2:0 the colour channels are stored at half the resolution each way, yet the answer
  // still has to be full RGB.
  auto subsampled = decode(quarters_jpeg(64, 64, TJPF_RGB, TJSAMP_420), {16, 16});
  ASSERT_TRUE(std::holds_alternative<Picture>(subsampled));
  expect_near(pixel(std::get<Picture>(subsampled), 12, 12), {255, 255, 255}, "4:2:0 white quarter");
}

// Scanners leave stray bytes before the end marker; browsers show such pictures.
TEST(JpegDecode, APictureLibjpegOnlyWarnsAboutIsDecoded) {
  Bytes jpeg = quarters_jpeg(64, 48);
  // The last two bytes are the end marker FF D9, so the stray bytes land between the picture's
  // data and its end.
  jpeg.insert(jpeg.end() - 2, {0x12, 0x34, 0x56});
  auto decoded = decode(jpeg, {16, 12});
  ASSERT_TRUE(std::holds_alternative<Picture>(decoded)) << std::get<std::string>(decoded);
  expect_near(pixel(std::get<Picture>(decoded), 12, 9), {255, 255, 255}, "bottom right");
}

TEST(JpegDecode, RefusesWhatItCannotDecode) {
  const Bytes whole = quarters_jpeg(64, 48);
  // The first picture is a start marker followed at once by the end marker. The last is sound, and
  // only its limit of 143 bytes is one too few.
  const struct {
    const char* name;
    Bytes jpeg;
    std::uint64_t most_bytes;
  } cases[] = {
      {"no picture after the start", {0xFF, 0xD8, 0xFF, 0xD9}, 1 << 20},
      {"cut inside the header", Bytes(whole.begin(), whole.begin() + 40), 1 << 20},
      {"CMYK", quarters_jpeg(16, 16, TJPF_CMYK), 1 << 20},
      // 8 × 6 RGB at the least size asked is 144 bytes.
      {"more bytes than the answer may carry", whole, 143},
  };
  for (const auto& c : cases) {
    // For the 64 × 48 picture a least size of 4 × 4 leads to the smallest step, 8 × 6.
    auto decoded = decode(c.jpeg, {4, 4}, c.most_bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << c.name;
    // Only the common opening is compared, as the rest of the reason differs from case to case.
    EXPECT_TRUE(std::get<std::string>(decoded).starts_with("JPEG를 풀지 못했습니다: ")) << std::get<std::string>(decoded);
  }
  // The limit is inclusive: exactly 144 bytes still pass.
  EXPECT_TRUE(std::holds_alternative<Picture>(decode(whole, {4, 4}, 144)));
}

Call decode_call(Headers headers, Bytes body, bool raw = true) {
  return test::raw_call("jpeg_decode", std::move(headers), std::move(body), raw);
}

TEST(JpegDecodeArgs, BodyAndHeadersAreCheckedInOrder) {
  // The height is spelled in mixed case on purpose: the good call at the end still has to find
  // 420, so header names match whatever their case.
  const Headers good = {{"x-jpeg-width", "300"}, {"X-JPEG-Height", "420"}};
  // Just the opening bytes of a JPEG, which is enough for the argument checks; the picture itself
  // is first looked at when decoding.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  const auto with = [&](const std::string& header, const std::string& value) {
    auto headers = good;
    // Removes the mixed-case spelling as well, so the new height does not stand beside the old
    // one.
    headers.erase(header == "x-jpeg-height" ? "X-JPEG-Height" : header);
    headers[header] = value;
    return headers;
  };
  const std::string width_rule =
      "invalid args `x-jpeg-width` for command `jpeg_decode`: expected a whole number from 1 to 65535";
  // The oversized body is all 0xFF and so has no JPEG start either. Expecting the message about
  // its size fixes the order: length first, then the opening bytes.
  const struct {
    const char* name;
    Call call;
    std::string error;
  } cases[] = {
      {"a JSON body", decode_call(good, jpeg, false), "invalid args for command `jpeg_decode`: expected raw bytes of a JPEG picture"},
      {"no width", decode_call({{"x-jpeg-height", "4"}}, jpeg),
       "invalid args `x-jpeg-width` for command `jpeg_decode`: command jpeg_decode missing required header x-jpeg-width"},
      {"width 0", decode_call(with("x-jpeg-width", "0"), jpeg), width_rule},
      {"width 65536", decode_call(with("x-jpeg-width", "65536"), jpeg), width_rule},
      {"width with a sign", decode_call(with("x-jpeg-width", "+3"), jpeg), width_rule},
      {"height with a letter", decode_call(with("x-jpeg-height", "4x"), jpeg),
       "invalid args `x-jpeg-height` for command `jpeg_decode`: expected a whole number from 1 to 65535"},
      {"too many bytes", decode_call(good, Bytes(kJpegMaxBytes + 1, 0xFF)),
       "invalid args for command `jpeg_decode`: 67108865 bytes is more than 67108864"},
      {"no JPEG start", decode_call(good, {0x89, 'P', 'N', 'G'}),
       "invalid args for command `jpeg_decode`: expected raw bytes of a JPEG picture"},
  };
  for (const auto& c : cases) {
    const auto extracted = jpeg_decode_args(c.call);
    ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(extracted)) << c.name;
    EXPECT_EQ(std::get<ErrorAnswer>(extracted).text, c.error) << c.name;
  }
  // Kept in a variable because the extracted arguments point into its body.
  const auto call = decode_call(good, jpeg);
  const auto extracted = jpeg_decode_args(call);
  ASSERT_TRUE(std::holds_alternative<JpegDecodeArgs>(extracted));
  const auto& args = std::get<JpegDecodeArgs>(extracted);
  EXPECT_EQ(args.least, (JpegSize{300, 420}));
  EXPECT_EQ(args.jpeg.data(), call.body.data());  // the body is never copied
}

class JpegDecodeCommand : public test::CommandFixture {};

TEST_F(JpegDecodeCommand, AnswersThePictureInAMemoryFileOnTheWorkerPoolAndRefusalsAsErrors) {
  EXPECT_EQ(run_on("jpeg_decode"), RunOn::Worker);
  const Bytes jpeg = quarters_jpeg(64, 48);
  // Twice: the second decode goes into the buffer the first one left.
  for (const JpegSize size : {JpegSize{16, 12}, JpegSize{8, 6}}) {
    // Both sizes are exact steps of 64 × 48, 1/4 and 1/8, so the size asked for is the size that
    // comes back.
    const auto answer = table_.find("jpeg_decode")->handler(decode_call(
        {{"x-jpeg-width", std::to_string(size.width)}, {"x-jpeg-height", std::to_string(size.height)}}, jpeg));
    ASSERT_TRUE(std::holds_alternative<FileRangeAnswer>(answer));
    const auto& range = std::get<FileRangeAnswer>(answer);
    EXPECT_EQ(range.offset, 0u);
    auto read = read_file_range(range);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
    const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
    ASSERT_EQ(bytes.size(), range.length);
    EXPECT_EQ(u32_at(bytes, 0), size.width);
    EXPECT_EQ(u32_at(bytes, 4), size.height);
    EXPECT_EQ(u32_at(bytes, 8), 3u);
    // The second picture is smaller than the first, so bytes left over from the first would make
    // this length wrong.
    ASSERT_EQ(bytes.size(), kPictureHeadBytes + std::size_t{size.width} * size.height * 3);
    // The bytes after the head are put back into a Picture so the same colour checks can be used
    // on them.
    const Picture picture{{size, 3}, Bytes(bytes.begin() + kPictureHeadBytes, bytes.end())};
    expect_near(pixel(picture, size.width / 4, size.height / 4), {255, 0, 0}, "top left");
    expect_near(pixel(picture, size.width * 3 / 4, size.height * 3 / 4), {255, 255, 255}, "bottom right");
  }
  // The body opens like a JPEG and passes the argument checks, so this error comes from the
  // decoder.
  EXPECT_TRUE(run(decode_call({{"x-jpeg-width", "4"}, {"x-jpeg-height", "4"}}, {0xFF, 0xD8, 0xFF, 0xD9}))
                  .starts_with("error: JPEG를 풀지 못했습니다: "));
}

}  // namespace
}  // namespace leafwend
