#include "base/work_hold.h"

#include <gtest/gtest.h>

#include <thread>

namespace leafwend {
namespace {

using std::chrono::milliseconds;
using Clock = WorkHold::Clock;

TEST(WorkHold, HoldsUntilTheLatestTimeAskedWithinTheLongest) {
  const auto t0 = Clock::now();
  WorkHold hold;
  EXPECT_EQ(hold.remaining(t0), Clock::duration::zero());
  hold.hold_for(milliseconds(500), t0);
  EXPECT_EQ(hold.remaining(t0 + milliseconds(100)), milliseconds(400));
  // A shorter hold never ends a longer one early.
  hold.hold_for(milliseconds(100), t0 + milliseconds(100));
  EXPECT_EQ(hold.remaining(t0 + milliseconds(100)), milliseconds(400));
  // A later one reaches further, but never past the longest from when it was asked.
  hold.hold_for(milliseconds(60000), t0 + milliseconds(200));
  EXPECT_EQ(hold.remaining(t0 + milliseconds(200)), WorkHold::kLongest);
  EXPECT_EQ(hold.remaining(t0 + milliseconds(200) + WorkHold::kLongest), Clock::duration::zero());
  // Nothing held by a negative or empty span.
  WorkHold other;
  other.hold_for(milliseconds(-5), t0);
  other.hold_for(milliseconds(0), t0);
  EXPECT_EQ(other.remaining(t0), Clock::duration::zero());
}

TEST(WorkHold, WaitReturnsOnceAHoldMadeMeanwhileIsOver) {
  WorkHold hold;
  const auto start = Clock::now();
  hold.hold_for(milliseconds(50));
  std::thread later([&] {
    std::this_thread::sleep_for(milliseconds(30));
    hold.hold_for(milliseconds(100));
  });
  hold.wait();
  later.join();
  EXPECT_GE(Clock::now() - start, milliseconds(130));
  EXPECT_EQ(hold.remaining(), Clock::duration::zero());
}

}  // namespace
}  // namespace leafwend
