/*
 * Checks the arguments of each command and gathers them into a struct of its own, or gives the
 * first error found. JSON commands go through from_body, which parses the body and runs the
 * command's own checks on it; commands with a raw body read their arguments from headers instead.
 * No file is opened and no work is started here, so a refused call has had no effect.
 */
#include "bridge/command_args.h"

#include <limits>
#include <optional>

#include "bridge/args.h"
#include "recognition/recognizer.h"
#include "storage/cover_store.h"

namespace leafwend {
namespace {

// Parses the body and hands the arguments to `take`, or answers the first error.
template <typename T, typename Take>
Extracted<T> from_body(const Call& call, Take take) {
  // The parsed arguments live only until this function returns, so `take` has to hand back values
  // of its own, not pointers into the JSON.
  auto parsed = Args::parse(call);
  if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
  return take(std::get<Args>(parsed));
}

// For commands with a single required string: T has to be constructible from that string in
// braces.
template <typename T>
Extracted<T> one_text(const Call& call, const char* key) {
  return from_body<T>(call, [key](const Args& args) -> Extracted<T> {
    auto text = args.text(key);
    if (auto* error = std::get_if<ErrorAnswer>(&text)) return std::move(*error);
    return T{std::move(std::get<std::string>(text))};
  });
}

// Page numbers stay within the page's 32-bit integers.
constexpr std::uint32_t kLastPage = std::numeric_limits<std::int32_t>::max();

// A member of an object that is a whole number from 0 to 2^64 - 1, as Args::u64 takes one.
std::optional<std::uint64_t> member_u64(const nlohmann::json& object, const char* key) {
  // Lets a list item such as 5 or "a" be refused like an object that lacks the member.
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

Extracted<PathArgs> file_info_args(const Call& call) { return one_text<PathArgs>(call, "path"); }

// Fields are checked in the order path, offset, length, so a call with several wrong ones is told
// of the first. Whether the range lies within the file is not judged here.
Extracted<RangeArgs> read_range_args(const Call& call) {
  return from_body<RangeArgs>(call, [](const Args& args) -> Extracted<RangeArgs> {
    auto path = args.text("path");
    if (auto* error = std::get_if<ErrorAnswer>(&path)) return std::move(*error);
    auto offset = args.u64("offset");
    if (auto* error = std::get_if<ErrorAnswer>(&offset)) return std::move(*error);
    auto length = args.u64("length");
    if (auto* error = std::get_if<ErrorAnswer>(&length)) return std::move(*error);
    return RangeArgs{std::move(std::get<std::string>(path)), std::get<std::uint64_t>(offset),
                     std::get<std::uint64_t>(length)};
  });
}

// `ranges`: an array of {offset, length}, each a non-negative integer, within
// the batch limits.
Extracted<RangesArgs> read_ranges_args(const Call& call) {
  return from_body<RangesArgs>(call, [](const Args& args) -> Extracted<RangesArgs> {
    auto path = args.text("path");
    if (auto* error = std::get_if<ErrorAnswer>(&path)) return std::move(*error);
    auto found = args.array("ranges");
    if (auto* error = std::get_if<ErrorAnswer>(&found)) return std::move(*error);
    // Refers to the array inside `args`, which outlives this lambda's run.
    const auto& list = *std::get<const nlohmann::json*>(found);
    const auto error = [](const std::string& reason) {
      return ErrorAnswer{"invalid args `ranges` for command `read_ranges`: " + reason};
    };
    // Tested before the reserve, so the memory set aside is bounded by the limit and not by the
    // call.
    if (list.size() > kBatchRangeCount) return error("expected at most " + std::to_string(kBatchRangeCount) + " ranges");
    RangesArgs taken{std::move(std::get<std::string>(path)), {}};
    taken.ranges.reserve(list.size());
    std::uint64_t total = 0;
    for (const auto& item : list) {
      const auto offset = member_u64(item, "offset");
      const auto length = member_u64(item, "length");
      if (!offset || !length) return error("expected each range as {offset, length}, non-negative integers");
      // `total` never passes the limit, so the subtraction cannot wrap, whereas adding a huge
      // length first could. With a limit of 100 and 60 taken, a length of 40 passes and 41 is
      // refused.
      if (*length > kBatchByteLimit - total)
        return error("expected at most " + std::to_string(kBatchByteLimit) + " bytes in all");
      total += *length;
      taken.ranges.push_back({*offset, *length});
    }
    return taken;
  });
}

Extracted<DirectoryArgs> list_pdfs_args(const Call& call) { return one_text<DirectoryArgs>(call, "directory"); }

// The document arrives as a string within the body's JSON and is passed on as text; its own
// content is not parsed here.
Extracted<LibraryTextArgs> save_library_args(const Call& call) { return one_text<LibraryTextArgs>(call, "json"); }

Extracted<CoverKeyArgs> cover_load_args(const Call& call) { return one_text<CoverKeyArgs>(call, "key"); }

// The body is checked before the key.
Extracted<CoverSaveArgs> cover_save_args(const Call& call) {
  if (!call.raw) return ErrorAnswer{kNoCoverData};
  const auto key = header_value(call, "x-cover-key");
  // Only hexadecimal digits pass the key rule, so a header value with bytes
  // outside plain visible text fails it too.
  if (!key || !cover_key_valid(*key)) return ErrorAnswer{kInvalidCoverKey};
  // The key is copied because header_value only gives a view into the call's headers.
  return CoverSaveArgs{std::string(*key), call.body};
}

// Checked in the order of the fields; the pixels are only counted, never copied.
Extracted<OcrPageArgs> ocr_page_args(const Call& call) {
  if (!call.raw) return ErrorAnswer{"invalid args for command `ocr_page`: expected raw bytes of grey pixels"};
  const auto path = header_value(call, "x-ocr-path");
  if (!path) return invalid_arg("ocr_page", "x-ocr-path", "command ocr_page missing required header x-ocr-path");
  OcrPageArgs args{std::string(*path)};
  // Each row ties a header to the field it fills and its largest value. The rows point into
  // `args`, so the loop below writes the results straight into it, in this order.
  const struct {
    const char* header;
    std::uint32_t* field;
    std::uint32_t most;
  } numbers[] = {{"x-ocr-page", &args.page, kLastPage},
                 {"x-ocr-width", &args.width, kRecognitionMaxSide},
                 {"x-ocr-height", &args.height, kRecognitionMaxSide}};
  for (const auto& [header, field, most] : numbers) {
    // Zero is refused too, so pages count from 1 and neither side of the image can be empty.
    auto number = header_whole_number(call, "ocr_page", header, most);
    if (auto* error = std::get_if<ErrorAnswer>(&number)) return std::move(*error);
    *field = std::get<std::uint32_t>(number);
  }
  // Widened before multiplying: 70,000 × 70,000 is 4,900,000,000, which in 32 bits would wrap to
  // 605,032,704 and could slip under the pixel limit.
  const std::uint64_t count = std::uint64_t{args.width} * args.height;
  const std::string size = std::to_string(args.width) + " × " + std::to_string(args.height);
  if (count > kRecognitionMaxPixels)
    return ErrorAnswer{"invalid args for command `ocr_page`: " + size + " pixels is more than " +
                       std::to_string(kRecognitionMaxPixels)};
  // One byte for each pixel and no padding between rows: 200 × 100 needs exactly 20,000 bytes, and
  // a longer body is refused like a shorter one.
  if (call.body.size() != count)
    return ErrorAnswer{"invalid args for command `ocr_page`: expected " + std::to_string(count) + " bytes for " + size +
                       " grey pixels, got " + std::to_string(call.body.size())};
  args.pixels = call.body;
  return args;
}

Extracted<PathArgs> ocr_load_args(const Call& call) { return one_text<PathArgs>(call, "path"); }

// Takes the number of milliseconds as given, zero included; a negative or fractional one is
// refused by Args::u64.
Extracted<HoldArgs> ocr_hold_args(const Call& call) {
  return from_body<HoldArgs>(call, [](const Args& args) -> Extracted<HoldArgs> {
    auto ms = args.u64("ms");
    if (auto* error = std::get_if<ErrorAnswer>(&ms)) return std::move(*error);
    return HoldArgs{std::get<std::uint64_t>(ms)};
  });
}

}  // namespace leafwend
