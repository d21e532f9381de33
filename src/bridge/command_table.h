// The page's commands by exact name, each with the thread it runs on.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/answer.h"
#include "bridge/call.h"

namespace leafwend {

// Worker: GLib's thread pool. Main: the main thread, on the spot. Background:
// one thread of its own at a low priority, one command after another, for
// work that takes seconds of processor time and would otherwise hold up the
// pool's file reads; its commands may keep per-thread state between calls.
enum class RunOn { Worker, Main, Background };

using CommandHandler = std::function<Answer(const Call&)>;

struct Command {
  RunOn run_on;
  CommandHandler handler;
};

class CommandTable {
 public:
  void add(std::string name, RunOn run_on, CommandHandler handler);
  // Exact, case-sensitive match; nullptr when no command has that name.
  const Command* find(std::string_view name) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

std::string command_not_found_text(std::string_view name);

}  // namespace leafwend
