// What each command takes from its call, typed and checked before anything of
// the command runs; otherwise the argument error to answer. The commands and
// the fuzz tests share these, so what is tested is what runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/answer.h"
#include "bridge/call.h"
#include "storage/file_access.h"

namespace leafwend {

template <typename T>
using Extracted = std::variant<T, ErrorAnswer>;

struct PathArgs {
  std::string path;
};

struct RangeArgs {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Within the batch limits: at most kBatchRangeCount ranges of at most
// kBatchByteLimit bytes asked for in all.
struct RangesArgs {
  std::string path;
  std::vector<ByteRange> ranges;
};

struct DirectoryArgs {
  std::string directory;
};

struct LibraryTextArgs {
  std::string json;
};

struct CoverKeyArgs {
  std::string key;
};

// The key has passed the cover key rule; the bytes are the call's raw body.
struct CoverSaveArgs {
  std::string key;
  std::span<const std::uint8_t> bytes;
};

// A page to recognise, all but the pixels from headers: x-ocr-path (the book),
// x-ocr-page (1-based), x-ocr-width and x-ocr-height. The pixels are the raw
// body, exactly width × height grey bytes, within the recognition limits.
struct OcrPageArgs {
  std::string path;
  std::uint32_t page = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

Extracted<PathArgs> file_info_args(const Call& call);
Extracted<RangeArgs> read_range_args(const Call& call);
Extracted<RangesArgs> read_ranges_args(const Call& call);
Extracted<DirectoryArgs> list_pdfs_args(const Call& call);
Extracted<LibraryTextArgs> save_library_args(const Call& call);
Extracted<CoverKeyArgs> cover_load_args(const Call& call);
Extracted<CoverSaveArgs> cover_save_args(const Call& call);
Extracted<OcrPageArgs> ocr_page_args(const Call& call);
Extracted<PathArgs> ocr_load_args(const Call& call);

// How long recognition is to wait, in milliseconds: a whole number from 0 on.
struct HoldArgs {
  std::uint64_t ms = 0;
};
Extracted<HoldArgs> ocr_hold_args(const Call& call);

}  // namespace leafwend
