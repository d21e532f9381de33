/*
 * Connects a book's trim boxes to the command table. The extractors check the arguments, then the
 * runners take the file's facts and pass them to the store together with the path. A failure at
 * any of these steps is returned as the answer, and the steps after it do not run.
 */
#include "bridge/trim_commands.h"

#include "bridge/args.h"
#include "storage/file_access.h"
#include "storage/trim_store.h"

namespace leafwend {
namespace {

constexpr const char* kBoxesExpected =
    "invalid args `boxes` for command `trim_save`: expected a list of {page, box}, each page a whole number from 1 "
    "and once only, each box null or [left, top, width, height] inside the page as fractions";

// The facts are read afresh for each call, so a file that file_info cannot describe fails before
// the store is asked. The store's text becomes the JSON answer as it stands, without being parsed
// again.
Answer trim_load_command(const PathArgs& args) {
  auto facts = file_info(args.path);
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  auto boxes = load_trims(data_folder(), args.path, std::get<FileFacts>(facts));
  if (auto* e = std::get_if<ErrorAnswer>(&boxes)) return std::move(*e);
  return JsonAnswer{std::move(std::get<std::string>(boxes))};
}

Answer trim_save_command(const TrimSaveArgs& args) {
  auto facts = file_info(args.path);
  if (auto* e = std::get_if<ErrorAnswer>(&facts)) return std::move(*e);
  if (auto failed = save_trims(data_folder(), args.path, std::get<FileFacts>(facts), args.boxes))
    return std::move(*failed);
  return JsonAnswer{"null"};
}

}  // namespace

Extracted<PathArgs> trim_load_args(const Call& call) {
  auto parsed = Args::parse(call);
  if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
  auto path = std::get<Args>(parsed).text("path");
  if (auto* error = std::get_if<ErrorAnswer>(&path)) return std::move(*error);
  return PathArgs{std::move(std::get<std::string>(path))};
}

Extracted<TrimSaveArgs> trim_save_args(const Call& call) {
  auto parsed = Args::parse(call);
  if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
  const auto& args = std::get<Args>(parsed);
  auto path = args.text("path");
  if (auto* error = std::get_if<ErrorAnswer>(&path)) return std::move(*error);
  const auto& boxes = args.raw("boxes");
  // A null is answered as a missing key before trim_boxes_valid sees it; an empty list is not null
  // and goes on to that check.
  if (boxes.is_null())
    return ErrorAnswer{"invalid args `boxes` for command `trim_save`: command trim_save missing required key boxes"};
  if (!trim_boxes_valid(boxes)) return ErrorAnswer{kBoxesExpected};
  // Moves the path but copies the boxes, so the result holds no reference into `parsed`, which
  // ends with this function.
  return TrimSaveArgs{std::move(std::get<std::string>(path)), boxes};
}

void add_trim_commands(CommandTable& table) {
  table.add("trim_load", RunOn::Worker, [](const Call& call) -> Answer {
    auto args = trim_load_args(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    return trim_load_command(std::get<PathArgs>(args));
  });
  table.add("trim_save", RunOn::Worker, [](const Call& call) -> Answer {
    auto args = trim_save_args(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    return trim_save_command(std::get<TrimSaveArgs>(args));
  });
}

}  // namespace leafwend
