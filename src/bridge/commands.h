// The page's commands, registered once at start-up.
#pragma once

#include "base/app_state.h"
#include "bridge/command_table.h"

namespace leafwend {

CommandTable build_command_table(AppState& state);

}  // namespace leafwend
