// Byte strings from the system (file names, arguments) turned into UTF-8
// text for the page: every ill-formed sequence becomes one U+FFFD per
// maximal subpart, as browsers decode.
#pragma once

#include <string>
#include <string_view>

namespace leafwend {

// Appends `bytes` to `out`, repaired where needed.
void append_valid_utf8(std::string& out, std::string_view bytes);

std::string to_valid_utf8(std::string_view bytes);

}  // namespace leafwend
