// Reading typed values and stepping frequencies.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/controller/EditRules.h"

// Pins down how typed text and step keys become numbers, without a window or a processor. FreqStep
// walks rounded points of a logarithmic grid, and the two text readers give a plain value for
// input they cannot read. A start off the grid keeps the walk on it: 1000 goes up to 1026, but
// down to 957.
TEST(EditRulesTest, FreqStepWalksTheLogGridAndNeverStandsStill) {
  struct Case {
    int f;
    bool up;
    int expected;
  };
  for (const Case c : {Case{1000, true, 1026}, Case{1000, false, 957}, Case{20, true, 21}, Case{20000, false, 19321},
                       Case{21, false, 20}, Case{19321, true, 20000}}) {
    EXPECT_EQ(edit_rules::FreqStep(c.f, c.up), c.expected) << c.f << (c.up ? " up" : " down");
  }
  // Low on the grid neighbouring points round to the same hertz: every step still moves.
  for (int f = 20; f < 20000; f = edit_rules::FreqStep(f, true)) ASSERT_GT(edit_rules::FreqStep(f, true), f);
}

// The k stands for the decimal point: "2k5" is 2 * 1000 + 5 * 100. The part before it stops at
// 2147483647, so the result needs 64 bits.
TEST(EditRulesTest, TypedFrequencyKnowsTheKRule) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2k5", 2500},  {"1k2", 1200}, {"2K", 2000},
      {"1000", 1000}, {"80Hz", 80},  {"abc", 0},
      {"", 0},        {"k5", 500},   {"99999999999k9", 2147483647LL * 1000 + 900}};
  for (const auto& [text, hz] : cases) EXPECT_EQ(edit_rules::TypedFrequency(QString::fromLatin1(text)), hz) << text;
}

// The exponent is not read, so "1e5" gives 1.
TEST(EditRulesTest, LeadingNumberIsAlwaysFinite) {
  const std::pair<const char*, double> cases[] = {{"2.5 dB", 2.5}, {"-3", -3.0}, {" .5", 0.5}, {"abc", 0.0},
                                                  {"nan", 0.0},    {"inf", 0.0}, {"-", 0.0},   {"1.2.3", 1.2},
                                                  {"1e5", 1.0},    {"", 0.0}};
  for (const auto& [text, v] : cases) EXPECT_DOUBLE_EQ(edit_rules::LeadingNumber(QString::fromLatin1(text)), v) << text;
  EXPECT_TRUE(std::isfinite(edit_rules::LeadingNumber(QString(400, u'9'))));
}
