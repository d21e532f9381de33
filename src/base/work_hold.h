// A time until which background work waits at its next stopping point, set
// while the reader turns or zooms so that the turn has the processor to
// itself. Each hold reaches at most kLongest ahead, so a page that stops
// asking lets the work go on within that time.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace leafwend {

class WorkHold {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongest{1000};

  // Holds the work until `span` from `now` (at most kLongest), unless it is held longer already.
  void hold_for(std::chrono::milliseconds span, Clock::time_point now = Clock::now()) {
    const auto until = (now + std::clamp(span, std::chrono::milliseconds{0}, kLongest)).time_since_epoch().count();
    auto held = until_.load();
    while (held < until && !until_.compare_exchange_weak(held, until)) {
    }
  }

  // How long the work is still held at `now`; zero when it is free.
  Clock::duration remaining(Clock::time_point now = Clock::now()) const {
    const Clock::time_point until{Clock::duration{until_.load()}};
    return until > now ? until - now : Clock::duration::zero();
  }

  // Returns once the work is free, a hold made meanwhile included.
  void wait() const {
    for (auto left = remaining(); left > Clock::duration::zero(); left = remaining())
      std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds{20}));
  }

 private:
  std::atomic<Clock::rep> until_{0};
};

}  // namespace leafwend
