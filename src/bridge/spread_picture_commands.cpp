/*
 * Joins the stored spread pictures to the command table. Each command has an extractor, which
 * turns a call into typed arguments or an ErrorAnswer, and a runner, which sees only arguments
 * that passed. A load reads its key and spread from the parsed arguments; a save reads them from
 * headers, as its body is the picture. Both hold them to the same two rules, so what can be saved
 * under a name can also be asked for by it.
 */
#include "bridge/spread_picture_commands.h"

#include <string_view>
#include <variant>

#include "bridge/args.h"
#include "storage/cover_store.h"
#include "storage/spread_picture_store.h"

namespace leafwend {
namespace {

constexpr const char* kLoad = "spread_picture_load";
constexpr const char* kSave = "spread_picture_save";
// Wording only: cover_key_valid and spread_tag_valid do the checking, so a change to either rule
// needs its text changed here too.
constexpr const char* kKeyRule = "expected 8 to 64 hexadecimal digits";
constexpr const char* kTagRule = "expected 1 to 64 ASCII letters, digits or , . : _ -";

ErrorAnswer invalid_body(std::string_view reason) {
  return ErrorAnswer{"invalid args for command `" + std::string(kSave) + "`: " + std::string(reason)};
}

// A header that must be present and pass `rule`.
Extracted<std::string> checked_header(const Call& call, const char* header, bool (*rule)(std::string_view),
                                      const char* reason) {
  const auto value = header_value(call, header);
  // An absent header and one that breaks its rule are told apart in the message, though both are
  // argument errors naming the header.
  if (!value) return invalid_arg(kSave, header, std::string("command ") + kSave + " missing required header " + header);
  if (!rule(*value)) return invalid_arg(kSave, header, reason);
  return std::string(*value);
}

Answer load_command(const SpreadPictureKey& args) {
  auto bytes = load_spread_picture(data_folder(), args.key, args.spread);
  if (auto* e = std::get_if<ErrorAnswer>(&bytes)) return std::move(*e);
  return BytesAnswer{std::move(std::get<std::vector<std::uint8_t>>(bytes))};
}

Answer save_command(const SpreadPictureSaveArgs& args) {
  if (auto failed = save_spread_picture(data_folder(), args.id.key, args.id.spread, args.jpeg))
    return std::move(*failed);
  return JsonAnswer{"null"};
}

// Makes a handler of an extractor and a runner. Index 0 is the value side of Extracted, reached
// once the error side is ruled out. A save's arguments only view the call's body, so `run` must be
// done with them before the handler returns.
template <typename Extract, typename Run>
CommandHandler checked(Extract extract, Run run) {
  return [extract, run](const Call& call) -> Answer {
    auto args = extract(call);
    if (auto* error = std::get_if<ErrorAnswer>(&args)) return std::move(*error);
    return run(std::get<0>(args));
  };
}

}  // namespace

// In the order of the fields: key, then spread.
Extracted<SpreadPictureKey> spread_picture_load_args(const Call& call) {
  auto parsed = Args::parse(call);
  if (auto* error = std::get_if<ErrorAnswer>(&parsed)) return std::move(*error);
  const auto& args = std::get<Args>(parsed);
  auto key = args.text("key");
  if (auto* error = std::get_if<ErrorAnswer>(&key)) return std::move(*error);
  if (!cover_key_valid(std::get<std::string>(key))) return invalid_arg(kLoad, "key", kKeyRule);
  auto spread = args.text("spread");
  if (auto* error = std::get_if<ErrorAnswer>(&spread)) return std::move(*error);
  if (!spread_tag_valid(std::get<std::string>(spread))) return invalid_arg(kLoad, "spread", kTagRule);
  return SpreadPictureKey{std::move(std::get<std::string>(key)), std::move(std::get<std::string>(spread))};
}

// The body's kind first, then the headers, then the body's size and start.
Extracted<SpreadPictureSaveArgs> spread_picture_save_args(const Call& call) {
  if (!call.raw) return invalid_body("expected raw bytes of a JPEG picture");
  auto key = checked_header(call, "x-cover-key", cover_key_valid, kKeyRule);
  if (auto* error = std::get_if<ErrorAnswer>(&key)) return std::move(*error);
  auto spread = checked_header(call, "x-spread", spread_tag_valid, kTagRule);
  if (auto* error = std::get_if<ErrorAnswer>(&spread)) return std::move(*error);
  const auto size = call.body.size();
  // A body of exactly kSpreadPictureMaxBytes passes. Size comes before content, so a body that is
  // too large gets the size message even when it is no JPEG.
  if (size > kSpreadPictureMaxBytes)
    return invalid_body(std::to_string(size) + " bytes is more than " + std::to_string(kSpreadPictureMaxBytes));
  if (!looks_like_jpeg(call.body)) return invalid_body("expected raw bytes of a JPEG picture");
  // The result owns its two strings but only views the picture, so it must not outlive the bytes
  // behind call.body.
  return SpreadPictureSaveArgs{{std::move(std::get<std::string>(key)), std::move(std::get<std::string>(spread))},
                               call.body};
}

// Both on the worker pool: a save forces a few hundred kilobytes to the disk.
void add_spread_picture_commands(CommandTable& table) {
  table.add(kLoad, RunOn::Worker, checked(spread_picture_load_args, load_command));
  table.add(kSave, RunOn::Worker, checked(spread_picture_save_args, save_command));
}

}  // namespace leafwend
