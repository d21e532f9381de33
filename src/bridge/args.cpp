/*
 * Turns a call's JSON body into named, typed arguments, and a header into a bounded number. A
 * caller first gets an Args from one of the two parse functions, then asks it for each argument by
 * key. The getters look the key up through find and return either the value or an error text that
 * names the argument and the command.
 */
#include "bridge/args.h"

#include <charconv>

namespace leafwend {

std::variant<Args, ErrorAnswer> Args::parse(const Call& call) {
  if (call.raw) return ErrorAnswer{"invalid args for command `" + call.name + "`: expected a JSON object body"};
  // An empty body counts as no arguments. With exceptions turned off, bad JSON comes back as a
  // discarded value, tested below.
  auto body = nlohmann::json::parse(call.json.empty() ? std::string("{}") : call.json, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return ErrorAnswer{"invalid args for command `" + call.name + "`: expected a JSON object body"};
  return Args(call.name, std::move(body));
}

// Bad JSON, an empty body and a raw one all become an empty object, so the error shows only when a
// required argument is asked for.
Args Args::parse_lenient(const Call& call) {
  auto body = call.raw ? nlohmann::json() : nlohmann::json::parse(call.json, nullptr, false);
  return Args(call.name, body.is_object() ? std::move(body) : nlohmann::json::object());
}

// The pointer leads into body_, so it must not outlive these arguments.
const nlohmann::json* Args::find(const char* key) const {
  auto it = body_.find(key);
  return it == body_.end() ? nullptr : &*it;
}

ErrorAnswer Args::missing(const char* key) const {
  return ErrorAnswer{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: command " + command_ +
                     " missing required key " + key};
}

ErrorAnswer Args::wrong_type(const char* key, const char* expected) const {
  return ErrorAnswer{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: expected " + expected};
}

std::variant<std::string, ErrorAnswer> Args::text(const char* key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(key, "a string");
  return value->get<std::string>();
}

std::variant<std::uint64_t, ErrorAnswer> Args::u64(const char* key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  // nlohmann keeps integers that fit u64 as unsigned; negatives are signed and
  // fractions, exponents and numbers past 2^64 are floats: all refused.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // The parser stores "-0" as a signed integer, so it arrives here and passes as 0; -1 is refused.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return wrong_type(key, "a non-negative integer");
}

std::variant<bool, ErrorAnswer> Args::flag(const char* key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return wrong_type(key, "a boolean");
  return value->get<bool>();
}

std::variant<const nlohmann::json*, ErrorAnswer> Args::array(const char* key) const {
  const auto* value = find(key);
  if (!value) return missing(key);
  if (!value->is_array()) return wrong_type(key, "an array");
  return value;
}

std::variant<std::string, ErrorAnswer> Args::text_or(const char* key, std::string fallback) const {
  // Only an absent key takes the fallback: a key present with the value null is an error of type.
  return find(key) ? text(key) : std::move(fallback);
}

std::variant<bool, ErrorAnswer> Args::flag_or(const char* key, bool fallback) const {
  return find(key) ? flag(key) : fallback;
}

const nlohmann::json& Args::raw(const char* key) const {
  // Static, so that the reference returned for an absent key stays valid. An explicit null looks
  // the same to the caller.
  static const nlohmann::json kNull;
  const auto* value = find(key);
  return value ? *value : kNull;
}

ErrorAnswer invalid_arg(std::string_view command, std::string_view name, std::string_view reason) {
  return ErrorAnswer{"invalid args `" + std::string(name) + "` for command `" + std::string(command) +
                     "`: " + std::string(reason)};
}

std::variant<std::uint32_t, ErrorAnswer> header_whole_number(const Call& call, std::string_view command,
                                                             std::string_view header, std::uint32_t most) {
  const auto value = header_value(call, header);
  if (!value)
    return invalid_arg(command, header, "command " + std::string(command) + " missing required header " +
                                             std::string(header));
  std::uint32_t number = 0;
  const auto* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, number);
  // from_chars takes no leading space or sign and may stop early, so "12a" fails on the stop
  // position and " 12" or an empty value on the error. A number past 32 bits is an error too,
  // while "007" passes as 7.
  if (error != std::errc() || stop != end || number == 0 || number > most)
    return invalid_arg(command, header, "expected a whole number from 1 to " + std::to_string(most));
  return number;
}

}  // namespace leafwend
