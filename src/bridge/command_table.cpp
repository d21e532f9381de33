/*
 * Keeps commands in a map by name; adding a name again replaces both its thread and its handler.
 */
#include "bridge/command_table.h"

namespace leafwend {

void CommandTable::add(std::string name, RunOn run_on, CommandHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{run_on, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  // The map's std::less<> compares a string_view directly, so a lookup builds no std::string.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace leafwend
