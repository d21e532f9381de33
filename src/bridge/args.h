// Typed arguments of a call, or the channel's argument error naming the
// argument and the command. Nothing of the command runs when these fail.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/answer.h"
#include "bridge/call.h"

namespace leafwend {

class Args {
 public:
  // Parses the call's JSON body; a body that is not a JSON object fails.
  static std::variant<Args, ErrorAnswer> parse(const Call& call);

  std::variant<std::string, ErrorAnswer> text(const char* key) const;
  std::variant<std::uint64_t, ErrorAnswer> u64(const char* key) const;

 private:
  Args(std::string command, nlohmann::json body) : command_(std::move(command)), body_(std::move(body)) {}
  const nlohmann::json* find(const char* key) const;
  ErrorAnswer missing(const char* key) const;
  ErrorAnswer wrong_type(const char* key, const char* expected) const;

  std::string command_;
  nlohmann::json body_;
};

}  // namespace leafwend
