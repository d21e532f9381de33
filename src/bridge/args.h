// Typed arguments of a call, or the channel's argument error naming the
// argument and the command. Nothing of the command runs when these fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/answer.h"
#include "bridge/call.h"

namespace leafwend {

class Args {
 public:
  // Parses the call's JSON body; a body that is not a JSON object fails.
  static std::variant<Args, ErrorAnswer> parse(const Call& call);
  // The same, but any body that is not a JSON object counts as no arguments.
  static Args parse_lenient(const Call& call);

  std::variant<std::string, ErrorAnswer> text(const char* key) const;
  std::variant<std::uint64_t, ErrorAnswer> u64(const char* key) const;
  std::variant<bool, ErrorAnswer> flag(const char* key) const;
  // A JSON array, held by these arguments.
  std::variant<const nlohmann::json*, ErrorAnswer> array(const char* key) const;
  // Optional arguments: `fallback` when absent, an error when of another type.
  std::variant<std::string, ErrorAnswer> text_or(const char* key, std::string fallback) const;
  std::variant<bool, ErrorAnswer> flag_or(const char* key, bool fallback) const;
  // The argument itself, null when absent.
  const nlohmann::json& raw(const char* key) const;

 private:
  Args(std::string command, nlohmann::json body) : command_(std::move(command)), body_(std::move(body)) {}
  const nlohmann::json* find(const char* key) const;
  ErrorAnswer missing(const char* key) const;
  ErrorAnswer wrong_type(const char* key, const char* expected) const;

  std::string command_;
  nlohmann::json body_;
};

// "invalid args `{name}` for command `{command}`: {reason}", for an argument or header.
ErrorAnswer invalid_arg(std::string_view command, std::string_view name, std::string_view reason);

// A header holding a whole number from 1 to `most` in decimal digits only;
// otherwise the header's error, naming it as missing or what it must hold.
std::variant<std::uint32_t, ErrorAnswer> header_whole_number(const Call& call, std::string_view command,
                                                             std::string_view header, std::uint32_t most);

}  // namespace leafwend
