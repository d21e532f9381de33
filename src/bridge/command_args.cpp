#include "bridge/command_args.h"

#include "bridge/args.h"
#include "storage/cover_store.h"

namespace leafwend {
namespace {

// Parses the body and hands the arguments to `take`, or answers the first error.
template <typename T, typename Take>
Extracted<T> from_body(const Call& call, Take take) {
  auto parsed = Args::parse(call);
  if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
  return take(std::get<Args>(parsed));
}

template <typename T>
Extracted<T> one_text(const Call& call, const char* key) {
  return from_body<T>(call, [key](const Args& args) -> Extracted<T> {
    auto text = args.text(key);
    if (auto* error = std::get_if<ErrorAnswer>(&text)) return std::move(*error);
    return T{std::move(std::get<std::string>(text))};
  });
}

}  // namespace

Extracted<PathArgs> file_info_args(const Call& call) { return one_text<PathArgs>(call, "path"); }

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

Extracted<DirectoryArgs> list_pdfs_args(const Call& call) { return one_text<DirectoryArgs>(call, "directory"); }

Extracted<LibraryTextArgs> save_library_args(const Call& call) { return one_text<LibraryTextArgs>(call, "json"); }

Extracted<CoverKeyArgs> cover_load_args(const Call& call) { return one_text<CoverKeyArgs>(call, "key"); }

// The body is checked before the key.
Extracted<CoverSaveArgs> cover_save_args(const Call& call) {
  if (!call.raw) return ErrorAnswer{kNoCoverData};
  const auto key = header_value(call, "x-cover-key");
  // Only hexadecimal digits pass the key rule, so a header value with bytes
  // outside plain visible text fails it too.
  if (!key || !cover_key_valid(*key)) return ErrorAnswer{kInvalidCoverKey};
  return CoverSaveArgs{std::string(*key), call.body};
}

}  // namespace leafwend
