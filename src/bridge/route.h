// What a channel does with a call that has arrived, before anything of it
// runs: check the key, then send the name to a platform operation or to the
// command table, or refuse it. Free of any toolkit, so every backend's
// channel decides the same way.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "base/answer.h"
#include "bridge/permissions.h"

namespace leafwend {

struct ToPlatform {
  PlatformOp op;
};

// Looked up in the command table, which answers names it does not know.
struct ToCommand {};

// A refused call is answered with the error and goes nowhere.
using Route = std::variant<ErrorAnswer, ToPlatform, ToCommand>;

// The refusal of a call, or of the link, whose key is not this start's.
inline constexpr std::string_view kWrongKeyText = "the channel key is missing or wrong";

// `expected_key` is this start's key, `given_key` the one the call carried.
Route route_call(std::string_view expected_key, std::string_view given_key, std::string_view name);

// A call's headers, sent as a JSON object of strings; anything else in the
// text is left out rather than failing the call.
std::map<std::string, std::string> headers_from_json(std::string_view text);

}  // namespace leafwend
