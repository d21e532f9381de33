// A launch that finds the program running hands its command line over and
// ends. GLib waits for the running instance without a useful limit (25 s, then
// forever), so one that hangs would hold this process: it ends on its own
// once the hand-over had time enough.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace leafwend::gtk {

inline constexpr auto kHandOverWait = std::chrono::seconds(10);

// Ends the process after kHandOverWait unless `first` (this is the first instance) was set by then.
inline void end_unless_first_after_hand_over(const std::atomic<bool>& first) {
  std::thread([&first] {
    std::this_thread::sleep_for(kHandOverWait);
    if (!first) std::_Exit(0);
  }).detach();
}

}  // namespace leafwend::gtk
