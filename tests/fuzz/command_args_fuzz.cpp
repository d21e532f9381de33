// Argument extraction of every command and platform operation from JSON
// bodies of any shape: nothing throws, an extracted value is the body's own,
// and a refused body gets the same error from the command table's handler.
// Handlers run only for refused bodies, so no command ever does its work.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_args.h"
#include "bridge/commands.h"
#include "bridge/platform_args.h"
#include "bridge/flate_commands.h"
#include "bridge/jpeg_commands.h"
#include "bridge/spread_picture_commands.h"
#include "bridge/trim_commands.h"
#include "recognition/recognizer.h"
#include "storage/cover_store.h"
#include "storage/spread_picture_store.h"
#include "storage/trim_store.h"
#include "temp_dir.h"

namespace {

using leafwend::Call;
using leafwend::ErrorAnswer;
using Json = nlohmann::json;

Call call_of(std::string name, std::string_view body, bool raw = false) {
  Call call;
  call.name = std::move(name);
  call.raw = raw;
  if (raw) call.body.assign(body.begin(), body.end());
  else call.json = std::string(body);
  return call;
}

// A header's value read as a whole number: digits only, below 2^32.
bool whole_number(std::string_view text, std::uint32_t value) {
  if (text.empty() || text.size() > 12) return false;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number == value;
}

// The body's string member `key`, as an independent reader sees it.
std::string member_text(const Json& body, const char* key) { return body.at(key).get<std::string>(); }

// Runs the command's extraction and, for a refused body, its handler.
template <typename T, typename Check>
void extract(const leafwend::CommandTable& table, const Call& call, leafwend::Extracted<T> (*extractor)(const Call&),
             Check check) {
  const auto extracted = extractor(call);
  if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) {
    const auto answer = table.find(call.name)->handler(call);
    const auto* same = std::get_if<ErrorAnswer>(&answer);
    if (!same || same->text != error->text) std::abort();
    return;
  }
  check(std::get<T>(extracted));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Should a handler ever run, it finds a private data folder, never the user's.
  static const leafwend::test::TempDir data;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static leafwend::AppState state;
  static const leafwend::CommandTable table = leafwend::build_command_table(state);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json body = Json::parse(text.empty() ? std::string_view("{}") : text, nullptr, false);
  const auto is_object = [&] { if (!body.is_object()) std::abort(); };

  extract(table, call_of("file_info", text), leafwend::file_info_args, [&](const leafwend::PathArgs& a) {
    is_object();
    if (a.path != member_text(body, "path")) std::abort();
  });
  extract(table, call_of("read_range", text), leafwend::read_range_args, [&](const leafwend::RangeArgs& a) {
    is_object();
    if (a.path != member_text(body, "path") || body.at("offset") != a.offset || body.at("length") != a.length)
      std::abort();
  });
  extract(table, call_of("read_ranges", text), leafwend::read_ranges_args, [&](const leafwend::RangesArgs& a) {
    is_object();
    const auto& list = body.at("ranges");
    if (a.path != member_text(body, "path") || list.size() != a.ranges.size() ||
        a.ranges.size() > leafwend::kBatchRangeCount)
      std::abort();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < a.ranges.size(); ++i) {
      if (list[i].at("offset") != a.ranges[i].offset || list[i].at("length") != a.ranges[i].length) std::abort();
      total += a.ranges[i].length;
      if (total > leafwend::kBatchByteLimit) std::abort();
    }
  });
  extract(table, call_of("list_pdfs", text), leafwend::list_pdfs_args, [&](const leafwend::DirectoryArgs& a) {
    is_object();
    if (a.directory != member_text(body, "directory")) std::abort();
  });
  extract(table, call_of("save_library", text), leafwend::save_library_args, [&](const leafwend::LibraryTextArgs& a) {
    is_object();
    if (a.json != member_text(body, "json")) std::abort();
  });
  extract(table, call_of("cover_load", text), leafwend::cover_load_args, [&](const leafwend::CoverKeyArgs& a) {
    is_object();
    if (a.key != member_text(body, "key")) std::abort();
  });

  // cover_save takes a raw body and its key from a header; a JSON body is refused.
  extract(table, call_of("cover_save", text), leafwend::cover_save_args, [](const leafwend::CoverSaveArgs&) {
    std::abort();
  });
  Call raw = call_of("cover_save", text, true);
  raw.headers["X-Cover-Key"] = std::string(text.substr(0, 80));
  const auto saved = leafwend::cover_save_args(raw);
  if (const auto* a = std::get_if<leafwend::CoverSaveArgs>(&saved)) {
    if (!leafwend::cover_key_valid(a->key) || a->key != text.substr(0, 80) || a->bytes.size() != size) std::abort();
  } else if (std::get<ErrorAnswer>(saved).text != leafwend::kInvalidCoverKey) {
    std::abort();
  }

  extract(table, call_of("spread_picture_load", text), leafwend::spread_picture_load_args,
          [&](const leafwend::SpreadPictureKey& a) {
            is_object();
            if (a.key != member_text(body, "key") || a.spread != member_text(body, "spread") ||
                !leafwend::cover_key_valid(a.key) || !leafwend::spread_tag_valid(a.spread))
              std::abort();
          });
  // spread_picture_save takes a raw body and the rest from headers; a JSON body is refused.
  extract(table, call_of("spread_picture_save", text), leafwend::spread_picture_save_args,
          [](const leafwend::SpreadPictureSaveArgs&) { std::abort(); });

  // jpeg_decode takes a raw body and its size from headers; a JSON body is refused.
  extract(table, call_of("jpeg_decode", text), leafwend::jpeg_decode_args,
          [](const leafwend::JpegDecodeArgs&) { std::abort(); });
  // So does flate_image.
  extract(table, call_of("flate_image", text), leafwend::flate_image_args,
          [](const leafwend::FlateImageArgs&) { std::abort(); });

  extract(table, call_of("ocr_load", text), leafwend::ocr_load_args, [&](const leafwend::PathArgs& a) {
    is_object();
    if (a.path != member_text(body, "path")) std::abort();
  });

  extract(table, call_of("ocr_hold", text), leafwend::ocr_hold_args, [&](const leafwend::HoldArgs& a) {
    is_object();
    if (body.at("ms") != a.ms) std::abort();
  });

  extract(table, call_of("trim_load", text), leafwend::trim_load_args, [&](const leafwend::PathArgs& a) {
    is_object();
    if (a.path != member_text(body, "path")) std::abort();
  });
  extract(table, call_of("trim_save", text), leafwend::trim_save_args, [&](const leafwend::TrimSaveArgs& a) {
    is_object();
    if (a.path != member_text(body, "path") || a.boxes != body.at("boxes") || !leafwend::trim_boxes_valid(a.boxes))
      std::abort();
  });

  // ocr_page takes a raw body and the rest from headers; a JSON body is refused.
  extract(table, call_of("ocr_page", text), leafwend::ocr_page_args, [](const leafwend::OcrPageArgs&) {
    std::abort();
  });
  // The input's first line gives the headers path,page,width,height (as many
  // as it holds); the rest is the pixels. Only refusals reach the handler.
  const auto line_end = std::min(text.find('\n'), text.size());
  Call page = call_of("ocr_page", text.substr(std::min(line_end + 1, text.size())), true);
  const std::string_view line = text.substr(0, line_end);
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const auto comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const char* headers[] = {"x-ocr-path", "x-ocr-page", "x-ocr-width", "x-ocr-height"};
  for (std::size_t i = 0; i < 4 && i < fields.size(); ++i) page.headers[headers[i]] = std::string(fields[i]);
  const auto taken = leafwend::ocr_page_args(page);
  if (const auto* a = std::get_if<leafwend::OcrPageArgs>(&taken)) {
    const auto pixels = std::uint64_t{a->width} * a->height;
    if (a->path != page.headers["x-ocr-path"] || !whole_number(page.headers["x-ocr-page"], a->page) ||
        !whole_number(page.headers["x-ocr-width"], a->width) || !whole_number(page.headers["x-ocr-height"], a->height) ||
        a->page == 0 || a->page > 2147483647u || a->width == 0 || a->height == 0 ||
        a->width > leafwend::kRecognitionMaxSide || a->height > leafwend::kRecognitionMaxSide ||
        pixels > leafwend::kRecognitionMaxPixels || a->pixels.size() != pixels || a->pixels.data() != page.body.data())
      std::abort();
  } else {
    const auto answer = table.find("ocr_page")->handler(page);
    const auto* same = std::get_if<ErrorAnswer>(&answer);
    if (!same || same->text != std::get<ErrorAnswer>(taken).text) std::abort();
  }

  // Platform operations: a body that is not an object counts as none.
  const Json object = body.is_object() ? body : Json::object();
  const auto title = leafwend::set_title_args(call_of("window:set_title", text));
  if (const auto* t = std::get_if<std::string>(&title); t && *t != member_text(object, "title")) std::abort();
  const auto fullscreen = leafwend::set_fullscreen_args(call_of("window:set_fullscreen", text));
  if (const auto* f = std::get_if<bool>(&fullscreen); f && *f != object.at("fullscreen").get<bool>()) std::abort();
  const auto url = leafwend::open_url_args(call_of("opener:open_url", text));
  if (const auto* u = std::get_if<std::string>(&url); u && !u->empty() && *u != member_text(object, "url"))
    std::abort();
  const auto dialog = leafwend::open_dialog_args(call_of("dialog:open", text));
  if (const auto* d = std::get_if<leafwend::OpenDialogArgs>(&dialog)) {
    if (d->directory && d->multiple) std::abort();
    for (const auto& filter : d->filters)
      for (const auto& pattern : filter.patterns)
        if (!pattern.starts_with("*.")) std::abort();
  }
  return 0;
}
