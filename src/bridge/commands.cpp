#include "bridge/commands.h"

#include <nlohmann/json.hpp>

#include "bridge/args.h"
#include "storage/cover_store.h"
#include "storage/file_access.h"
#include "storage/library_store.h"
#include "storage/pdf_scan.h"

namespace leafwend {
namespace {

// Runs `body` with the parsed arguments, or answers the argument error.
template <typename Body>
CommandHandler with_args(Body body) {
  return [body](const Call& call) -> Answer {
    auto parsed = Args::parse(call);
    if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
    return body(std::get<Args>(parsed));
  };
}

Answer file_info_command(const Args& args) {
  auto path = args.text("path");
  if (auto* e = std::get_if<ErrorAnswer>(&path)) return std::move(*e);
  auto facts = file_info(std::get<std::string>(path));
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  return JsonAnswer{file_facts_json(std::get<FileFacts>(facts))};
}

Answer read_range_command(const Args& args) {
  auto path = args.text("path");
  if (auto* e = std::get_if<ErrorAnswer>(&path)) return std::move(*e);
  auto offset = args.u64("offset");
  if (auto* e = std::get_if<ErrorAnswer>(&offset)) return std::move(*e);
  auto length = args.u64("length");
  if (auto* e = std::get_if<ErrorAnswer>(&length)) return std::move(*e);
  auto range = open_range(std::get<std::string>(path), std::get<std::uint64_t>(offset), std::get<std::uint64_t>(length));
  if (auto* e = std::get_if<ErrorAnswer>(&range)) return std::move(*e);
  return std::move(std::get<FileRangeAnswer>(range));
}

Answer list_pdfs_command(const Args& args) {
  auto directory = args.text("directory");
  if (auto* e = std::get_if<ErrorAnswer>(&directory)) return std::move(*e);
  auto paths = list_pdfs(std::get<std::string>(directory));
  if (auto* e = std::get_if<ErrorAnswer>(&paths)) return std::move(*e);
  return JsonAnswer{nlohmann::json(std::get<std::vector<std::string>>(paths)).dump()};
}

Answer load_library_command() {
  auto loaded = load_library(data_folder());
  if (auto* e = std::get_if<ErrorAnswer>(&loaded)) return std::move(*e);
  const auto& text = std::get<std::optional<std::string>>(loaded);
  if (!text) return JsonAnswer{"null"};
  return JsonAnswer{nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

Answer save_library_command(AppState& state, const Args& args) {
  auto json = args.text("json");
  if (auto* e = std::get_if<ErrorAnswer>(&json)) return std::move(*e);
  if (auto failed = save_library(data_folder(), state.library_lock, std::get<std::string>(json)))
    return std::move(*failed);
  return JsonAnswer{"null"};
}

Answer cover_load_command(const Args& args) {
  auto key = args.text("key");
  if (auto* e = std::get_if<ErrorAnswer>(&key)) return std::move(*e);
  auto bytes = load_cover(data_folder(), std::get<std::string>(key));
  if (auto* e = std::get_if<ErrorAnswer>(&bytes)) return std::move(*e);
  return BytesAnswer{std::move(std::get<std::vector<std::uint8_t>>(bytes))};
}

// Reads its raw body and header itself: the body check comes before the key's.
Answer cover_save_command(const Call& call) {
  if (!call.raw) return ErrorAnswer{kNoCoverData};
  const auto key = header_value(call, "x-cover-key");
  // Only hexadecimal digits pass the key rule, so a header value with bytes
  // outside plain visible text fails it too.
  if (!key || !cover_key_valid(*key)) return ErrorAnswer{kInvalidCoverKey};
  if (auto failed = save_cover(data_folder(), *key, call.body)) return std::move(*failed);
  return JsonAnswer{"null"};
}

Answer take_pending_files_command(AppState& state) {
  return JsonAnswer{nlohmann::json(state.pending_files.take()).dump(-1, ' ', false,
                                                                     nlohmann::json::error_handler_t::replace)};
}

}  // namespace

CommandTable build_command_table(AppState& state) {
  CommandTable table;
  table.add("file_info", RunOn::Worker, with_args(file_info_command));
  table.add("read_range", RunOn::Worker, with_args(read_range_command));
  table.add("list_pdfs", RunOn::Worker, with_args(list_pdfs_command));
  table.add("load_library", RunOn::Worker, [](const Call&) { return load_library_command(); });
  table.add("save_library", RunOn::Worker,
            with_args([&state](const Args& args) { return save_library_command(state, args); }));
  table.add("cover_load", RunOn::Worker, with_args(cover_load_command));
  table.add("cover_save", RunOn::Main, cover_save_command);
  table.add("take_pending_files", RunOn::Main, [&state](const Call&) { return take_pending_files_command(state); });
  return table;
}

}  // namespace leafwend
