#pragma once

#include <string>

namespace leafwend {

// "{system text} (os error {code})", the form every system failure takes.
std::string os_error_text(int code);

}  // namespace leafwend
