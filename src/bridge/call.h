#pragma once

#include <cstdint>
#include <map>
#include <string>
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

}  // namespace leafwend
