/*
 * Chooses where an arriving call goes and reads its headers, running nothing itself. The key is
 * compared before the name is looked at, so a wrong key gets the same answer whatever name came
 * with it.
 */
#include "bridge/route.h"

#include <nlohmann/json.hpp>

#include "bridge/key.h"

namespace leafwend {

Route route_call(std::string_view expected_key, std::string_view given_key, std::string_view name) {
  if (!key_matches(expected_key, given_key)) return ErrorAnswer{std::string(kWrongKeyText)};
  const PlatformOp op = classify_platform_op(name);
  if (op == PlatformOp::NotAllowed) return ErrorAnswer{not_allowed_text(name)};
  if (op != PlatformOp::NotPlatform) return ToPlatform{op};
  return ToCommand{};
}

std::map<std::string, std::string> headers_from_json(std::string_view text) {
  std::map<std::string, std::string> headers;
  // Kept in a local: a temporary in the range expression would die before the loop.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  // Text that does not parse becomes a discarded value, which is no object, and so gives an empty
  // map.
  if (!value.is_object()) return headers;
  for (const auto& [header, item] : value.items())
    if (item.is_string()) headers[header] = item.get<std::string>();
  return headers;
}

}  // namespace leafwend
