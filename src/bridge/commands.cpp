/*
 * Ties page commands to the storage and recognition functions that do their work. A handler made
 * by with_args extracts typed arguments from the call, then runs the command, which unpacks a
 * result-or-error variant and wraps the result as JSON, bytes or a file range. Library saves and
 * page recognition also use the locks and the hold in AppState, so their handlers keep a reference
 * to it. The table built at the end decides which thread a command runs on.
 */
#include "bridge/commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "bridge/command_args.h"
#include "bridge/flate_commands.h"
#include "bridge/jpeg_commands.h"
#include "bridge/spread_picture_commands.h"
#include "bridge/trim_commands.h"
#include "recognition/recognizer.h"
#include "storage/cover_store.h"
#include "storage/file_access.h"
#include "storage/library_store.h"
#include "storage/pdf_scan.h"
#include "storage/text_store.h"

namespace leafwend {
namespace {

// Runs `run` with the extracted arguments, or answers the argument error.
template <typename Extract, typename Run>
CommandHandler with_args(Extract extract, Run run) {
  // Both callables are captured by copy, so the handler outlives the with_args call that made it.
  return [extract, run](const Call& call) -> Answer {
    auto args = extract(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    // Taken by index because T differs from command to command; in Extracted the arguments are
    // always alternative 0 and the error alternative 1. The arguments live in this frame, so an
    // answer must not refer to them once run returns.
    return run(std::move(std::get<0>(args)));
  };
}

Answer file_info_command(const PathArgs& args) {
  auto facts = file_info(args.path);
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  return JsonAnswer{file_facts_json(std::get<FileFacts>(facts))};
}

// Answers the opened range itself rather than its bytes, so a long range is not read into memory
// here; read_ranges_command does gather its bytes first.
Answer read_range_command(const RangeArgs& args) {
  auto range = open_range(args.path, args.offset, args.length);
  if (auto* e = std::get_if<ErrorAnswer>(&range)) return std::move(*e);
  // Moved, because the answer owns the file descriptor the range is read from.
  return std::move(std::get<FileRangeAnswer>(range));
}

Answer read_ranges_command(const RangesArgs& args) {
  auto bytes = read_ranges(args.path, args.ranges);
  if (auto* e = std::get_if<ErrorAnswer>(&bytes)) return std::move(*e);
  return BytesAnswer{std::move(std::get<std::vector<std::uint8_t>>(bytes))};
}

Answer list_pdfs_command(const DirectoryArgs& args) {
  auto paths = list_pdfs(args.directory);
  if (auto* e = std::get_if<ErrorAnswer>(&paths)) return std::move(*e);
  return JsonAnswer{nlohmann::json(std::get<std::vector<std::string>>(paths)).dump()};
}

Answer load_library_command() {
  auto loaded = load_library(data_folder());
  if (auto* e = std::get_if<ErrorAnswer>(&loaded)) return std::move(*e);
  // Two layers are unpacked here: the variant tells failure from success, and the optional inside
  // tells a stored library from none. Having none is a normal answer, null, not an error.
  const auto& text = std::get<std::optional<std::string>>(loaded);
  if (!text) return JsonAnswer{"null"};
  // The stored text is answered as one JSON string, not as the object it may contain: the text
  // {"a":1} goes out as "{\"a\":1}", and the receiver parses it a second time. The replace handler
  // turns invalid UTF-8 into U+FFFD, where nlohmann's default would throw.
  return JsonAnswer{nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Answer save_library_command(AppState& state, const LibraryTextArgs& args) {
  // Saves run on the worker pool and may overlap, so the lock they share comes from the AppState
  // and not from this call.
  if (auto failed = save_library(data_folder(), state.library_lock, args.json)) return std::move(*failed);
  return JsonAnswer{"null"};
}

Answer cover_load_command(const CoverKeyArgs& args) {
  auto bytes = load_cover(data_folder(), args.key);
  if (auto* e = std::get_if<ErrorAnswer>(&bytes)) return std::move(*e);
  return BytesAnswer{std::move(std::get<std::vector<std::uint8_t>>(bytes))};
}

Answer cover_save_command(const CoverSaveArgs& args) {
  if (auto failed = save_cover(data_folder(), args.key, args.bytes)) return std::move(*failed);
  return JsonAnswer{"null"};
}

// Builds the one JSON object that ocr_page_command both stores and answers. The width and height
// are those of the recognised picture, so a reader can relate the word boxes to it.
nlohmann::json page_text_json(const OcrPageArgs& args, const std::vector<RecognizedWord>& words) {
  // Started as an array so that a page without words gives "words":[]; a default json value would
  // give null.
  auto list = nlohmann::json::array();
  for (const auto& word : words)
    list.push_back({{"text", word.text}, {"x", word.x}, {"y", word.y}, {"w", word.w}, {"h", word.h}, {"conf", word.conf}});
  return {{"page", args.page}, {"width", args.width}, {"height", args.height}, {"words", std::move(list)}};
}

Answer ocr_page_command(AppState& state, const OcrPageArgs& args) {
  // The book's facts before its page: the words are stored for the version
  // of the file that was rendered.
  auto facts = file_info(args.path);
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  // The recognizer belongs to the calling thread, which is why this command is registered for the
  // Background thread, where one recognizer serves page after page.
  Recognizer* recognizer = thread_recognizer();
  if (!recognizer) return ErrorAnswer{kRecognitionDataMissing};
  // The casts to int rely on ocr_page_args having kept both sides within the recognition limits.
  // The hold is passed by address, so an ocr_hold arriving on the main thread can reach a
  // recognition already under way.
  const auto text = page_text_json(args, recognizer->recognize(args.pixels, static_cast<int>(args.width),
                                                               static_cast<int>(args.height), &state.recognition_hold));
  // Storing only spares the next open a recognition, so a store that fails
  // (a full disk, no data folder) still answers the words.
  (void)save_page_text(data_folder(), state.text_lock, args.path, std::get<FileFacts>(facts), args.page, text);
  // Recognised text may hold bytes that are not valid UTF-8; they are replaced so that one bad
  // word does not cost the whole page its answer.
  return JsonAnswer{text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// Looks stored pages up by the file's present facts, the counterpart of what ocr_page_command
// saves under. The result is already JSON text and is passed on without being parsed.
Answer ocr_load_command(const PathArgs& args) {
  auto facts = file_info(args.path);
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  auto pages = load_page_texts(data_folder(), args.path, std::get<FileFacts>(facts));
  if (auto* e = std::get_if<ErrorAnswer>(&pages)) return std::move(*e);
  return JsonAnswer{std::move(std::get<std::string>(pages))};
}

// Starts the thread's recognizer, which the pages then use.
Answer ocr_status_command() {
  if (thread_recognizer()) return JsonAnswer{R"({"available":true})"};
  // Built through the library, unlike the fixed text above, so that the message is escaped
  // properly.
  return JsonAnswer{nlohmann::json{{"available", false}, {"message", kRecognitionDataMissing}}.dump()};
}

Answer take_pending_files_command(AppState& state) {
  return JsonAnswer{nlohmann::json(state.pending_files.take()).dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace)};
}

}  // namespace

// The handlers capture the state by reference, so it must outlive the returned table and its
// copies. The add_ functions called here fill the same table, where a repeated name would replace
// the earlier command.
CommandTable build_command_table(AppState& state) {
  CommandTable table;
  // On the pool although one stat is quicker than the hop: a book on a hung
  // network mount must not freeze the window.
  table.add("file_info", RunOn::Worker, with_args(file_info_args, file_info_command));
  table.add("read_range", RunOn::Worker, with_args(read_range_args, read_range_command));
  table.add("read_ranges", RunOn::Worker, with_args(read_ranges_args, read_ranges_command));
  table.add("list_pdfs", RunOn::Worker, with_args(list_pdfs_args, list_pdfs_command));
  table.add("load_library", RunOn::Worker, [](const Call&) { return load_library_command(); });
  // Wrapped in a lambda because with_args passes on nothing but the arguments, while this command
  // also needs the state.
  table.add("save_library", RunOn::Worker,
            with_args(save_library_args,
                      [&state](const LibraryTextArgs& args) { return save_library_command(state, args); }));
  table.add("cover_load", RunOn::Worker, with_args(cover_load_args, cover_load_command));
  table.add("cover_save", RunOn::Main, with_args(cover_save_args, cover_save_command));
  table.add("ocr_page", RunOn::Background,
            with_args(ocr_page_args, [&state](const OcrPageArgs& args) { return ocr_page_command(state, args); }));
  table.add("ocr_load", RunOn::Worker, with_args(ocr_load_args, ocr_load_command));
  // On the same thread as ocr_page: the recognizer is per thread, so starting it elsewhere would
  // not ready the one the pages use.
  table.add("ocr_status", RunOn::Background, [](const Call&) { return ocr_status_command(); });
  // On the main thread: a hold must not queue behind the page it holds.
  table.add("ocr_hold", RunOn::Main, with_args(ocr_hold_args, [&state](const HoldArgs& args) -> Answer {
              // Capped while still unsigned, before the conversion to the signed count of
              // milliseconds: 2^64 - 1 becomes kLongest here, where converting it first would give
              // -1.
              state.recognition_hold.hold_for(std::chrono::milliseconds(std::min<std::uint64_t>(args.ms, WorkHold::kLongest.count())));
              return JsonAnswer{"null"};
            }));
  add_trim_commands(table);
  table.add("take_pending_files", RunOn::Main, [&state](const Call&) { return take_pending_files_command(state); });
  add_spread_picture_commands(table);
  add_jpeg_commands(table);
  add_flate_commands(table);
  return table;
}

}  // namespace leafwend
