// Runs a call's command where it belongs: worker-pool commands as GTasks in
// GLib's thread pool, background commands one after another on a thread of
// their own at a low priority, main-thread commands on the spot. `done`
// always runs on the main thread, exactly once.
#pragma once

#include <functional>

#include "base/answer.h"
#include "bridge/call.h"
#include "bridge/command_table.h"

namespace leafwend::gtk {

using AnswerCallback = std::function<void(Answer)>;

void dispatch_command(const CommandTable& table, Call call, AnswerCallback done);

}  // namespace leafwend::gtk
