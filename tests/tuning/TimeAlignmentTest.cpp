#include <gtest/gtest.h>

#include <cmath>

#include "tuning/TimeAlignment.h"

using namespace tuning;

namespace {

using Distances = std::array<float, kChannelCount>;
using Delays = std::array<float, kChannelCount>;

// (farthest - d) / c in ms, to the processor's 1 us.
float Expected(double farthestCm, double cm, double celsius) {
  return static_cast<float>(std::lround((farthestCm - cm) / 100.0 / (331.3 + 0.606 * celsius) * 1e6)) / 1000.0f;
}

}  // namespace

TEST(TimeAlignment, DistancesGiveTheDelaysThatLetEverySpeakerArriveWithTheFarthest) {
  const struct {
    const char* name;
    Distances cm;
    double celsius;
    Delays ms;
  } cases[] = {
      {"all equal", {100, 100, 100, 100, 100, 100, 100, 100}, 20, {}},
      {"one far: the others wait for it",
       {100, 100, 100, 100, 100, 100, 100, 200},
       20,
       {Expected(200, 100, 20), Expected(200, 100, 20), Expected(200, 100, 20), Expected(200, 100, 20),
        Expected(200, 100, 20), Expected(200, 100, 20), Expected(200, 100, 20), 0}},
      {"an empty output keeps 0", {80, 0, 120, 120, 120, 120, 120, 120}, 20, {Expected(120, 80, 20)}},
      {"temperature: 34.3 cm at 0 degrees is 1.035 ms",
       {0, 34.3f, 68.6f, 0, 0, 0, 0, 0},
       0,
       {0, Expected(68.6, 34.3, 0), 0}},
      {"all empty", {}, 20, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Alignment a = ComputeAlignment(c.cm, c.celsius);
    ASSERT_EQ(a.result, Alignment::Result::kOk) << a.why;
    EXPECT_EQ(a.delayMs, c.ms);
  }
  // Values worked out by hand: 1 m at 20 degrees (343.42 m/s) is 2.912 ms; at 35 degrees
  // (352.51 m/s) 2.837 ms.
  EXPECT_FLOAT_EQ(ComputeAlignment({100, 200}, 20).delayMs[0], 2.912f);
  EXPECT_FLOAT_EQ(ComputeAlignment({100, 200}, 35).delayMs[0], 2.837f);
  // Inches are turned into centimetres by the caller: 40 in = 101.6 cm.
  EXPECT_FLOAT_EQ(ComputeAlignment({0, 40 * kCmPerInch, 80 * kCmPerInch}, 20).delayMs[1], 2.958f);
}

TEST(TimeAlignment, ASpreadBeyondFifteenMillisecondsIsRefusedNamingTheOutputs) {
  // 15 ms at 20 degrees is 515 cm; 600 cm apart is too much for the near ones only.
  const Alignment a = ComputeAlignment({50, 700, 60, 650, 300, 0, 700, 700}, 20);
  EXPECT_EQ(a.result, Alignment::Result::kSpreadTooLarge);
  EXPECT_EQ(a.outputs, (std::vector<int>{1, 3}));
  EXPECT_NE(a.why.find("CH1, CH3"), std::string::npos) << a.why;
  EXPECT_EQ(a.delayMs, Delays{});

  // Just within: 515 cm at 20 degrees is 14.996 ms.
  EXPECT_EQ(ComputeAlignment({0, 515}, 20).result, Alignment::Result::kOk);
}

TEST(TimeAlignment, WhatIsNoDistanceOrTemperatureIsRefused) {
  EXPECT_EQ(ComputeAlignment({-1, 100}, 20).outputs, (std::vector<int>{1}));
  EXPECT_EQ(ComputeAlignment({100, NAN}, 20).result, Alignment::Result::kBadInput);
  EXPECT_EQ(ComputeAlignment({100, 200}, 200).result, Alignment::Result::kBadInput);
  EXPECT_EQ(ComputeAlignment({100, 200}, NAN).result, Alignment::Result::kBadInput);
}
