// What host logic needs from the window shell, kept free of any toolkit so
// that another backend can provide it.
#pragma once

#include <string>

namespace leafwend {

class Shell {
 public:
  virtual ~Shell() = default;
  // Sends a named event with a JSON payload to every handler of the page.
  virtual void emit_event(const std::string& name, const std::string& payload_json) = 0;
  // Restores the main window if minimized, raises it and gives it the focus.
  virtual void present_window() = 0;
};

}  // namespace leafwend
