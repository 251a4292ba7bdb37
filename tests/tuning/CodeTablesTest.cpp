/*
 * Checks the lookup tables for speaker channel types and input sources against values written out
 * by hand, so a changed row or code shows up as a failure. The channel tests walk the type codes
 * in order and compare mirror, group, crossover and menu lookups with the table row or an expected
 * rule. Each lookup is also given codes or names outside its table, which must yield a fixed
 * fallback. The tests share only constant data and can run in any order.
 */
#include <gtest/gtest.h>

#include "tuning/CodeTables.h"

namespace tuning {
namespace {

// Both neighbours of the valid range 0 to 24, plus the int extremes. The minimum is written as a
// subtraction because 2147483648 does not fit in an int before the minus is applied.
const int kOutOfRange[] = {-1, 25, 26, 255, -2147483647 - 1, 2147483647};

TEST(ChannelTypes, MirrorsPairLeftAndRight) {
  for (int t = 0; t < kChannelTypeCount; ++t) {
    int expected = 0;
    if (t >= 1 && t <= 6) expected = t + 6;
    if (t >= 7 && t <= 12) expected = t - 6;
    if (t >= 13 && t <= 15) expected = t + 3;
    if (t >= 16 && t <= 18) expected = t - 3;
    if (t == 22) expected = 23;
    if (t == 23) expected = 22;
    EXPECT_EQ(MirrorType(t), expected) << t;
    if (expected != 0) {
      // Mirroring twice must lead back to the start: 3 gives 9, and 9 gives 3.
      EXPECT_EQ(MirrorType(expected), t);
    }
    // The subwoofer pair 22 and 23 is left out, so its two rows may differ.
    if (expected != 0 && t <= 18) {
      // A front or rear mirror is the same speaker on the other side.
      EXPECT_EQ(kChannelTypes[t].bandMask, kChannelTypes[expected].bandMask) << t;
      EXPECT_EQ(kChannelTypes[t].hpHz, kChannelTypes[expected].hpHz) << t;
      EXPECT_EQ(kChannelTypes[t].label, kChannelTypes[expected].label) << t;
    }
  }
  for (int t : kOutOfRange) EXPECT_EQ(MirrorType(t), 0) << t;
}

TEST(ChannelTypes, GroupsAreCodeRanges) {
  const SpeakerGroup expected[] = {SpeakerGroup::kFrontLeft, SpeakerGroup::kFrontRight, SpeakerGroup::kRearLeft,
                                   SpeakerGroup::kRearRight, SpeakerGroup::kCentre,     SpeakerGroup::kSubwoofer};
  // Seven bounds for six groups: group g runs from firstOf[g] up to but not including firstOf[g +
  // 1], so rear left is 13 to 15. The final 25 only closes the last group.
  const int firstOf[] = {1, 7, 13, 16, 19, 22, 25};
  EXPECT_EQ(kChannelTypes[0].group, SpeakerGroup::kNone);
  for (int g = 0; g < 6; ++g) {
    for (int t = firstOf[g]; t < firstOf[g + 1]; ++t) EXPECT_EQ(kChannelTypes[t].group, expected[g]) << t;
  }
}

TEST(CrossoverDefaults, FollowTheTypesRow) {
  for (int t = 0; t < kChannelTypeCount; ++t) {
    SCOPED_TRACE(t);
    const ChannelType& row = kChannelTypes[t];
    const Crossover x = CrossoverDefaults(t);
    EXPECT_EQ(x.hp.fs, row.hpHz);
    EXPECT_EQ(x.hp.slope, row.hpSlope);
    EXPECT_EQ(x.hp.type, row.filterType);
    EXPECT_EQ(x.hp.bypass, row.hpSlope == 0 ? 1 : 0);
    EXPECT_EQ(x.lp.fs, row.lpHz);
    EXPECT_EQ(x.lp.slope, row.lpSlope);
    EXPECT_EQ(x.lp.type, row.filterType);
    EXPECT_EQ(x.lp.bypass, row.lpSlope == 0 ? 1 : 0);
    // Bit 0 stands for an active high-pass and bit 1 for an active low-pass, so 3 means both.
    EXPECT_EQ(x.bpType, (row.hpSlope != 0) + 2 * (row.lpSlope != 0));
  }
  // A few rows spelled out.
  EXPECT_EQ(CrossoverDefaults(3).hp.fs, 70);
  EXPECT_EQ(CrossoverDefaults(3).hp.slope, 3);
  EXPECT_EQ(CrossoverDefaults(3).lp.fs, 320);
  EXPECT_EQ(CrossoverDefaults(1).bpType, 1);
  EXPECT_EQ(CrossoverDefaults(2).bpType, 3);
  EXPECT_EQ(CrossoverDefaults(24).hp.type, 1);
  for (int t : kOutOfRange) {
    const Crossover x = CrossoverDefaults(t);
    EXPECT_EQ(x.hp.fs, 20) << t;
    EXPECT_EQ(x.lp.fs, 20000) << t;
    EXPECT_EQ(x.hp.type, 3) << t;
    EXPECT_EQ(x.bpType, 0) << t;
  }
}

TEST(ChannelTypes, MenuItemsAndLabelsLookUpBothWays) {
  // The round trip holds only while every type has a menu name of its own.
  for (int t = 0; t < kChannelTypeCount; ++t) EXPECT_EQ(TypeOfMenuItem(MenuItemOfType(t)), t) << t;
  EXPECT_EQ(MenuItemOfType(22), "output_menu_subwoof_left");
  EXPECT_EQ(TypeOfMenuItem("output_menu_rear_right_all_freq"), 18);
  EXPECT_EQ(ChannelLabelOf("output_menu_center_low_freq"), "${center_woofer}");
  EXPECT_EQ(ChannelLabelOf("output_item_empty"), "${empty}");
  EXPECT_EQ(kChannelTypes[20].label, "${midrange}");
  // Sub-menu headers and unknown names are not types.
  for (const char* name : {"output_menu_front", "output_menu_subwoof", "", "OUTPUT_ITEM_EMPTY"}) {
    // The upper-case name fails too, as matching is case-sensitive.
    EXPECT_EQ(TypeOfMenuItem(name), -1) << name;
    EXPECT_TRUE(ChannelLabelOf(name).empty()) << name;
  }
  for (int t : kOutOfRange) EXPECT_EQ(MenuItemOfType(t), "output_item_empty") << t;
}

TEST(InputSources, InputCountsAndDeviceCodes) {
  const int counts[] = {2, 2, 2, 0, 6, 4, 0};
  for (int s = 0; s < kSourceCount; ++s) {
    EXPECT_EQ(InputCountOf(s), counts[s]) << s;
    EXPECT_EQ(SourceOfDeviceCode(0x51 + s), s);
    EXPECT_EQ(kInputSources[s].deviceCode, 0x51 + s);
  }
  for (int s : {-1, 7, 255}) EXPECT_EQ(InputCountOf(s), 0) << s;
  // An unknown code falls back to source 4, which 0x55 also gives, so the result alone cannot
  // reveal a bad code.
  for (int code : {0x50, 0x58, 0, -1}) EXPECT_EQ(SourceOfDeviceCode(code), 4) << code;
  EXPECT_FALSE(kInputSources[3].visible);
  EXPECT_FALSE(kInputSources[6].visible);
  EXPECT_EQ(kInputSources[5].comboItem, "source_hi");
}

}  // namespace
}  // namespace tuning
