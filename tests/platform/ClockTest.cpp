// The clock: its own scale per instance, and time that runs on across a change of scale.
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

// A wait measured across a change of scale (a test speeding up once a transfer runs) must see
// the time it really waited, not a leap by the ratio of the scales.
TEST(Clock, AChangeOfScaleLeavesTheTimeRunningOn) {
  platform::Clock clock(1.0);
  const int64_t before = clock.NowMs();
  clock.SetScale(0.001);
  const int64_t faster = clock.NowMs();
  EXPECT_GE(faster, before);
  EXPECT_LT(faster - before, 1000000) << "a leap, not the time since the change";
  clock.SetScale(1.0);
  const int64_t back = clock.NowMs();
  EXPECT_GE(back, faster) << "time never runs backwards";
  EXPECT_LT(back - faster, 1000000);
}

TEST(Clock, EachClockKeepsItsOwnScale) {
  platform::Clock own(0.01);
  const double process = platform::Clock::Process().Scale();
  EXPECT_EQ(own.ToReal(10000), std::chrono::microseconds(100000));
  EXPECT_EQ(platform::Clock::Process().Scale(), process);
  {
    platform::ScopedClockScale scoped(0.5);
    EXPECT_EQ(platform::Clock::Process().Scale(), 0.5);
    EXPECT_EQ(own.Scale(), 0.01);
  }
  EXPECT_EQ(platform::Clock::Process().Scale(), process);
  own.SetScale(0.0);
  EXPECT_EQ(own.Scale(), 0.01) << "a scale of zero would stop time";
}

}  // namespace
