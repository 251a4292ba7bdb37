// The texts of the volume and delay fields.
#include <gtest/gtest.h>

#include "ui/controller/ScreenText.h"

TEST(ScreenText, DelayInEachUnitRoundsHalfAwayFromZero) {
  struct Case {
    float ms;
    int unit;
    const char* text;
  };
  // Lengths follow from 34.6 cm per ms: 15 ms is 519 cm, and 519 / 2.54 = 204.3 gives 204 in.
  // Rounding half to even would turn 86.5 into 86.
  const Case cases[] = {
      {2.5f, screen_text::kMs, "2.500 ms"}, {2.5f, screen_text::kCm, "87 cm"},  // 86.5 -> 87
      {2.5f, screen_text::kInch, "34 in"},  {15.0f, screen_text::kCm, "519 cm"}, {15.0f, screen_text::kInch, "204 in"},
      {0.0f, screen_text::kCm, "0 cm"},     {0.021f, screen_text::kCm, "1 cm"},  // 21 us: 0.7266 cm
  };
  for (const Case& c : cases) EXPECT_EQ(screen_text::Delay(c.ms, c.unit).toStdString(), c.text) << c.ms;
}

TEST(ScreenText, VolumeAtTheSliderMinimumIsOff) {
  // Position and minimum are in tenths of a dB, the last argument in whole dB; at the minimum the
  // off text replaces -60dB.
  EXPECT_EQ(screen_text::Volume(-600, -600, -60).toStdString(), "${off}");
  EXPECT_EQ(screen_text::Volume(-590, -600, -59).toStdString(), "-59dB");
  EXPECT_EQ(screen_text::Volume(0, -600, 0).toStdString(), "0dB");
}
