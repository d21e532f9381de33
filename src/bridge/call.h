#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafwend {

// One call of the page: a command name and either a JSON body of named
// arguments or a raw body, with optional headers.
struct Call {
  std::string name;
  bool raw = false;
  std::string json;                // body when !raw ("{}" for no arguments)
  std::vector<std::uint8_t> body;  // body when raw
  std::map<std::string, std::string> headers;
};

// The value of the header `name`, its letter case disregarded as in HTTP.
inline std::optional<std::string_view> header_value(const Call& call, std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& [header, value] : call.headers) {
    if (header.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < name.size(); ++i) same = lower(header[i]) == lower(name[i]);
    if (same) return value;
  }
  return std::nullopt;
}

}  // namespace leafwend
