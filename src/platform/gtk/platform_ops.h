// The platform operations the page may use (its window, the open dialog, the
// URL opener, the version), done with GTK. Like a command, each answers
// through `done` exactly once, on the main thread.
#pragma once

#include "bridge/call.h"
#include "bridge/permissions.h"
#include "platform/gtk/dispatch.h"
#include "platform/gtk/window.h"

namespace leafwend::gtk {

void handle_platform(PlatformOp op, const Call& call, MainWindow& main_window, AnswerCallback done);

}  // namespace leafwend::gtk
