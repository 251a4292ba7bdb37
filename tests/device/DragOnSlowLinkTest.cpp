// A band dragged faster than the processor answers: the virtual processor takes 5 ms per
// exchange and the band gets a new value every millisecond. Nothing here is timed: the test
// counts the exchanges, and whatever the machine's speed the queue holds one value of the band.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "SimLink.h"
#include "device/DspDevice.h"
#include "sim/SimConfig.h"

using namespace device;
using namespace testsupport;

namespace {

int FrequencyOf(const Frame& f) {
  return f.data.size() >= 6 ? (f.data[4] << 8 | f.data[5]) : -1;
}

TEST(DragOnSlowLink, TheLastValueReachesTheProcessorWithinTwoExchangesOfTheLastStep) {
  sim::SimConfig config;
  config.latencyMs = 5;
  SimLink sl(config);
  HostWrites writes(*sl.vp);
  sl->EnableCmdQueue();

  constexpr int kSteps = 1000;
  constexpr int kFirstFreq = 1000;
  size_t writtenAtLastStep = 0;
  for (int i = 0; i < kSteps; ++i) {
    sl->EQ_Ctrl(0, 0, 2, 7, static_cast<uint16_t>(kFirstFreq + i), 2.0f, 3.0f, false);
    ASSERT_LE(sl->QueuedCommandCount(), 1u) << "step " << i;
    if (i + 1 == kSteps) {
      writtenAtLastStep = writes.Count();
    } else {
      // The user's hand: a mouse move every millisecond.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_TRUE(sl->WaitForQueueIdle(std::chrono::seconds(30)));

  const std::vector<Frame> frames = writes.Frames();
  ASSERT_FALSE(frames.empty());
  // The exchange on the wire at the last step (or one just taken from the queue), then the
  // last value.
  EXPECT_LE(frames.size() - writtenAtLastStep, 2u);
  EXPECT_EQ(FrequencyOf(frames.back()), kFirstFreq + kSteps - 1);
  // Every value that went out is newer than the one before it.
  for (size_t i = 1; i < frames.size(); ++i) ASSERT_GT(FrequencyOf(frames[i]), FrequencyOf(frames[i - 1])) << i;
  RecordProperty("exchanges", static_cast<int>(frames.size()));
  std::printf("%d steps went out in %zu exchanges\n", kSteps, frames.size());
}

}  // namespace
