// The program's start, step by step, for the cold-start benchmark: with
// LEAFWEND_START_LOG=1 each step goes to the error output with the wall
// clock's time in ms, and the page is asked to log its own frames through
// the `start_log` command, which exists only then.
#pragma once

#include <string_view>

namespace leafwend::gtk {

bool start_log_enabled();

// "leafwend-start {step} {ms since the epoch}[ {detail}]"; nothing unless enabled.
void start_log(std::string_view step, std::string_view detail = {});

// A step the page timed itself, already "{step} {ms since the epoch}[ {detail}]".
void start_log_line(std::string_view line);

}  // namespace leafwend::gtk
