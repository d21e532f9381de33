// The page's commands, registered once at start-up.
#pragma once

#include "bridge/command_table.h"
#include "lib/app_state.h"

namespace leafwend {

CommandTable build_command_table(AppState& state);

}  // namespace leafwend
