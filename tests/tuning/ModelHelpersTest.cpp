/*
 * Tests the helpers that work on a TuningProfile: which speaker type an output may take, which
 * outputs pair up as left and right, what a channel copy carries over, when an EQ counts as flat
 * and which curve a channel draws. Profiles start from the defaults or from WithOutputs, which
 * replaces the speaker types alone. The copy tests share a fixture that fills the channels with
 * recognisable values and keeps a snapshot from before the call. Channel indexes count from 0,
 * while "output 2" in the notes counts from 1.
 */
#include <gtest/gtest.h>

#include <array>

#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"

namespace tuning {
namespace {

TuningProfile WithOutputs(std::array<int32_t, kChannelCount> outputs) {
  TuningProfile p;
  p.outputs = outputs;
  return p;
}

// One request against one neighbour: channel 2 holds heldType, the other outputs are empty, and
// channel 0 asks for type. Two speakers of one position clash when the masks in the names share a
// bit, so 4 & 6 = 4 is refused and 4 & 1 = 0 is allowed.
struct AssignCase {
  const char* what;
  int heldType;  // held by channel 2
  int type;      // assigned to channel 0
  bool expected;
};

TEST(CanAssignType, RefusesOverlappingSpeakersOfOnePosition) {
  const AssignCase cases[] = {
      {"tweeter next to mid-tweeter (masks 4, 6)", 4, 1, false},
      {"tweeter next to woofer (masks 4, 1)", 3, 1, true},
      {"right sub next to left sub (masks 2, 4)", 22, 23, true},
      {"right sub next to sub (masks 2, 7)", 24, 23, false},
      {"same type twice", 15, 15, false},
      {"other position", 7, 1, true},
      {"empty is always assignable", 6, 0, true},
      {"garbage held code blocks nothing", 99, 1, true},
      {"negative held code blocks nothing", -5, 6, true},
      {"unknown type is refused", 0, 25, false},
      {"negative type is refused", 0, -1, false},
  };
  for (const AssignCase& c : cases) {
    TuningProfile p = WithOutputs({0, 0, c.heldType, 0, 0, 0, 0, 0});
    EXPECT_EQ(CanAssignType(p, c.type, 0), c.expected) << c.what;
  }
}

TEST(CanAssignType, TheChannelsOwnTypeDoesNotBlockIt) {
  // Type 4 has mask 6 and type 1 has mask 4, which overlap. Channel 0 may still change over
  // because the type it holds is the one being replaced; channel 1 would add a second speaker
  // beside it.
  const TuningProfile p = WithOutputs({4, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(CanAssignType(p, 1, 0));
  EXPECT_FALSE(CanAssignType(p, 1, 1));
  // With the defaults, every channel may keep its own type.
  const TuningProfile defaults;
  for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_TRUE(CanAssignType(defaults, defaults.outputs[ch], ch)) << ch;
}

TEST(IsTypeAssigned, LooksAtEveryOutput) {
  const TuningProfile p;
  EXPECT_TRUE(IsTypeAssigned(p, 6));
  EXPECT_TRUE(IsTypeAssigned(p, 23));
  EXPECT_FALSE(IsTypeAssigned(p, 1));
  EXPECT_FALSE(IsTypeAssigned(p, 0));
}

TEST(ComputeLinkOutputs, PairsMirrorsWithinEachHalf) {
  TuningProfile p;
  ComputeLinkOutputs(p);
  // Entries are 0-based partner indexes and mutual: index 0 names 1 and index 1 names 0. -1 marks
  // an output without a partner, here indexes 4 and 5.
  EXPECT_EQ(p.linkOutputs, (std::array<int32_t, 8>{1, 0, 3, 2, -1, -1, 7, 6}));
  EXPECT_TRUE(HasLinkablePair(p));
}

TEST(ComputeLinkOutputs, ACentreSpeakerHasNoPartner) {
  TuningProfile p = WithOutputs({6, 12, 15, 18, 19, 0, 22, 23});
  ComputeLinkOutputs(p);
  EXPECT_EQ(p.linkOutputs[4], -1);
  EXPECT_EQ(p.linkOutputs[5], -1);
}

// The halves are indexes 0-3 and 4-7. Types 1 and 7 mirror each other, but at indexes 1 and 7 they
// lie on either side of that border.
TEST(ComputeLinkOutputs, MirrorsInDifferentHalvesAreNoPair) {
  // Front left tweeter on output 2, front right tweeter on output 8.
  TuningProfile p = WithOutputs({0, 1, 0, 0, 0, 0, 0, 7});
  // Plants stale partners: the function has to write -1 where it finds no match, not just fill in
  // the pairs.
  p.linkOutputs.fill(5);
  ComputeLinkOutputs(p);
  EXPECT_EQ(p.linkOutputs, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_FALSE(HasLinkablePair(p));
}

TEST(ComputeLinkOutputs, TakesTheLowestPartnerInTheSameHalf) {
  // Output 7 mirrors output 1 (other half) and output 4; output 4 is the partner.
  TuningProfile p = WithOutputs({7, 0, 0, 1, 0, 0, 1, 0});
  ComputeLinkOutputs(p);
  EXPECT_EQ(p.linkOutputs[3], 0);
  EXPECT_EQ(p.linkOutputs[0], 3);
  EXPECT_EQ(p.linkOutputs[6], -1);
  EXPECT_TRUE(HasLinkablePair(p));
}

// Answers from the speaker types alone: these profiles never went through ComputeLinkOutputs, so
// their linkOutputs still hold the default -1.
TEST(HasLinkablePair, OnlyTheFirstHolderOfTheMirrorCounts) {
  // Output 7's mirror is first held by output 1 (other half); output 8 holds it too, but
  // output 8's own mirror (type 1) is held first by output 7 in its own half.
  EXPECT_TRUE(HasLinkablePair(WithOutputs({7, 0, 0, 0, 0, 0, 1, 7})));
  // Output 1 and output 7 alone: each finds the other first, in the other half.
  EXPECT_FALSE(HasLinkablePair(WithOutputs({7, 0, 0, 0, 0, 0, 1, 0})));
  EXPECT_FALSE(HasLinkablePair(WithOutputs({0, 0, 0, 0, 19, 20, 24, 21})));
  // Codes outside the table, negative or from 25 up, have no mirror and must not be used as an
  // index.
  EXPECT_FALSE(HasLinkablePair(WithOutputs({-1, 99, 25, 0, 0, 0, 1000, -7})));
}

// Gives neighbouring channels different gains, delays, switches and filters, so that a field
// copied by mistake or from the wrong channel shows up. googletest builds the fixture anew for
// each test, so changes to p do not carry over.
class CopyChannel : public testing::Test {
 protected:
  CopyChannel() {
    for (int ch = 0; ch < kChannelCount; ++ch) {
      for (size_t i = 0; i < BandsOf(p, ch).size(); ++i) {
        EqBand& b = BandsOf(p, ch)[i];
        // The frequency encodes its owner as 100 * channel + band: 305 is band 5 of channel 3.
        // With at most 31 bands in a channel, no two bands share a number.
        b = {static_cast<float>(ch) + 0.5f, 1.0f + static_cast<float>(i) / 10.0f, 100 * ch + static_cast<int>(i),
             static_cast<uint8_t>(i % 2)};
      }
      ChannelSettings& c = p.channels[ch];
      c.gain = -1.0f * static_cast<float>(ch);
      c.mute = ch % 2;
      c.delay = 0.25f * static_cast<float>(ch);
      c.phase = ch % 2;
      c.bypass = static_cast<uint8_t>(ch % 2);
      c.crossover.bpType = ch % 4;
      // The setters keep each filter consistent, since the slope also decides the bypass. Channel
      // 0 gets high-pass slope 0 and so bypass 1; the low-pass slopes run from 8 down to 1, so
      // none of those is bypassed.
      c.crossover.hp.SetFs(100 + ch);
      c.crossover.hp.SetType(1 + ch % 3);
      c.crossover.hp.SetSlope(ch);
      c.crossover.lp.SetFs(5000 + ch);
      c.crossover.lp.SetType(1 + (ch + 1) % 3);
      c.crossover.lp.SetSlope(8 - ch);
    }
    before = p;
  }

  TuningProfile p;
  TuningProfile before;
};

TEST_F(CopyChannel, CopiesBandsCrossoverBypassAndGainOnly) {
  // Source first, then destination. One channel is odd and the other even because mute, phase and
  // bypass follow ch % 2 and would be equal for two even ones.
  ASSERT_TRUE(CopyChannelSettings(p, 3, 2));
  const ChannelSettings& from = p.channels[3];
  const ChannelSettings& to = p.channels[2];
  for (size_t i = 0; i < 31; ++i) {
    EXPECT_EQ(BandsOf(p, 2)[i].eqGain, BandsOf(p, 3)[i].eqGain);
    EXPECT_EQ(BandsOf(p, 2)[i].eqFactor, BandsOf(p, 3)[i].eqFactor);
    EXPECT_EQ(BandsOf(p, 2)[i].freq, BandsOf(p, 3)[i].freq);
    EXPECT_EQ(BandsOf(p, 2)[i].enable, BandsOf(p, 3)[i].enable);
  }
  EXPECT_EQ(to.crossover.hp.fs, from.crossover.hp.fs);
  EXPECT_EQ(to.crossover.hp.type, from.crossover.hp.type);
  EXPECT_EQ(to.crossover.hp.slope, from.crossover.hp.slope);
  EXPECT_EQ(to.crossover.hp.bypass, from.crossover.hp.bypass);
  EXPECT_EQ(to.crossover.lp.fs, from.crossover.lp.fs);
  EXPECT_EQ(to.crossover.lp.slope, from.crossover.lp.slope);
  EXPECT_EQ(to.bypass, from.bypass);
  EXPECT_EQ(to.gain, from.gain);
  // Not copied.
  EXPECT_EQ(to.crossover.bpType, before.channels[2].crossover.bpType);
  EXPECT_EQ(to.mute, before.channels[2].mute);
  EXPECT_EQ(to.delay, before.channels[2].delay);
  EXPECT_EQ(to.phase, before.channels[2].phase);
  // The source is untouched.
  EXPECT_EQ(BandsOf(p, 3)[7].eqGain, BandsOf(before, 3)[7].eqGain);
}

TEST_F(CopyChannel, GoesThroughTheFilterSetters) {
  // Values that reached the model without the setters (a file) are corrected on the way.
  p.channels[0].crossover.hp.fs = 50000;
  p.channels[0].crossover.hp.type = 9;
  p.channels[0].crossover.lp.slope = -2;
  // Contradicts the slope of -2, which becomes 0. The destination derives its bypass from the
  // slope, so channel 1 ends with 1 although the source says 0.
  p.channels[0].crossover.lp.bypass = 0;
  ASSERT_TRUE(CopyChannelSettings(p, 0, 1));
  EXPECT_EQ(p.channels[1].crossover.hp.fs, 20);
  EXPECT_EQ(p.channels[1].crossover.hp.type, 1);
  EXPECT_EQ(p.channels[1].crossover.lp.slope, 0);
  EXPECT_EQ(p.channels[1].crossover.lp.bypass, 1);
}

TEST_F(CopyChannel, FromAWideChannelToANarrowOneStopsAtTheNarrowOnesBands) {
  ASSERT_TRUE(CopyChannelSettings(p, 0, 7));
  ASSERT_EQ(BandsOf(p, 7).size(), 11u);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(BandsOf(p, 7)[i].freq, BandsOf(p, 0)[i].freq);
  // Channel 7's neighbour in the storage is untouched.
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(BandsOf(p, 6)[i].freq, BandsOf(before, 6)[i].freq);
}

TEST_F(CopyChannel, FromANarrowChannelToAWideOneLeavesTheRestOfTheBands) {
  ASSERT_TRUE(CopyChannelSettings(p, 6, 5));
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(BandsOf(p, 5)[i].freq, BandsOf(p, 6)[i].freq);
  for (size_t i = 11; i < 31; ++i) EXPECT_EQ(BandsOf(p, 5)[i].freq, BandsOf(before, 5)[i].freq);
}

TEST_F(CopyChannel, EqSizesBeyondTheStorageAreNotFollowed) {
  // Both sizes exceed the storage, 11 bands for channel 7 and 31 for channel 0, so a copy in
  // either direction has to go by the capacity.
  p.channels[7].eqSize = 31;
  p.channels[0].eqSize = 200;
  ASSERT_TRUE(CopyChannelSettings(p, 0, 7));
  ASSERT_TRUE(CopyChannelSettings(p, 7, 0));
  // Band 10 of channel 0 has frequency 100 * 0 + 10. The first copy brings it into channel 7's
  // last band, and the copy back leaves it there.
  EXPECT_EQ(BandsOf(p, 7)[10].freq, 10);
}

TEST_F(CopyChannel, RefusesChannelsOutsideTheOutputs) {
  // A bad source, a bad destination, and an equal pair that is still out of range.
  for (auto [from, to] : {std::pair{-1, 0}, std::pair{0, 8}, std::pair{8, 8}, std::pair{3, -2147483647 - 1}}) {
    EXPECT_FALSE(CopyChannelSettings(p, from, to)) << from << " " << to;
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    EXPECT_EQ(p.channels[ch].gain, before.channels[ch].gain);
    EXPECT_EQ(BandsOf(p, ch)[0].eqGain, BandsOf(before, ch)[0].eqGain);
  }
}

// Cuts and boosts do not cancel: what counts is how far the bands are from 0 dB.
TEST(IsFlatEq, SumsTheAbsoluteGains) {
  // The sums behind the cases: 0.004 + 0.004 = 0.008 dB still counts as flat, 0.006 + 0.006 =
  // 0.012 dB does not, and 3 with -3 gives 6, not 0.
  struct Case {
    std::array<float, 3> gains;
    bool flat;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, true},
      {{0.004f, -0.004f, 0.0f}, true},
      {{3.0f, -3.0f, 0.0f}, false},
      {{0.006f, -0.006f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    std::array<EqBand, 3> bands{};
    for (size_t i = 0; i < bands.size(); ++i) bands[i].eqGain = c.gains[i];
    EXPECT_EQ(IsFlatEq(bands), c.flat) << c.gains[0] << " " << c.gains[1];
  }
}

TEST(ProfileChannelCurve, DefaultChannelsAreFlat) {
  const TuningProfile p;
  dspmath::Curve freq{}, total{};
  for (int ch = 0; ch < kChannelCount; ++ch) {
    total.fill(1.0);
    ASSERT_TRUE(ComputeChannelCurve(p, ch, freq, total));
    EXPECT_EQ(freq, dspmath::StandardFrequencyGrid());
    // The full-range speakers of outputs 1-4 have no filters; the EQs start bypassed.
    if (ch < 4) {
      for (double v : total) ASSERT_EQ(v, 0.0) << ch;
    } else {
      // Zeroed curves let a bypassed filter contribute 0 dB. The responses are in decibels, so the
      // two filters in series are their sum.
      dspmath::Curve hp{}, lp{};
      const Crossover& x = p.channels[ch].crossover;
      if (!x.hp.bypass) dspmath::CrossoverResponseDb(2, x.hp.fs, x.hp.slope, x.hp.type, freq, hp);
      if (!x.lp.bypass) dspmath::CrossoverResponseDb(1, x.lp.fs, x.lp.slope, x.lp.type, freq, lp);
      for (int k = 0; k < dspmath::kCurvePoints; ++k) ASSERT_NEAR(total[k], hp[k] + lp[k], 1e-9) << ch << " " << k;
    }
  }
}

TEST(ProfileChannelCurve, ComposesTheChannelsFiltersAndBands) {
  TuningProfile p;
  ChannelSettings& c = p.channels[2];
  c.bypass = 0;
  c.crossover.hp.SetFs(90);
  c.crossover.hp.SetType(2);
  c.crossover.hp.SetSlope(4);
  c.crossover.lp.SetFs(3000);
  c.crossover.lp.SetSlope(2);
  BandsOf(p, 2)[10].eqGain = 6.0f;
  BandsOf(p, 2)[11].eqGain = -3.5f;
  BandsOf(p, 2)[11].eqFactor = 2.0f;
  BandsOf(p, 2)[12].eqGain = 9.0f;
  BandsOf(p, 2)[12].enable = 0;

  std::vector<dspmath::PeakingBand> bands;
  for (const EqBand& b : BandsOf(p, 2)) bands.push_back({b.freq, b.eqGain, b.eqFactor, b.enable != 0});
  dspmath::ChannelCurveInput input;
  input.hp = {90, 2, 4, false};
  input.lp = {3000, 3, 2, false};
  input.bands = bands;
  dspmath::Curve freq{}, total{}, expected{};
  ASSERT_TRUE(dspmath::ChannelResponseCurve(input, freq, expected));
  ASSERT_TRUE(ComputeChannelCurve(p, 2, freq, total));
  EXPECT_EQ(total, expected);

  // The channel's EQ bypass silences the bands but keeps the crossover.
  c.bypass = 1;
  input.eqBypass = true;
  ASSERT_TRUE(dspmath::ChannelResponseCurve(input, freq, expected));
  ASSERT_TRUE(ComputeChannelCurve(p, 2, freq, total));
  EXPECT_EQ(total, expected);
}

TEST(ProfileChannelCurve, ChannelsWithoutBandsOrOutsideTheOutputsLeaveTheArrays) {
  TuningProfile p;
  p.channels[1].eqSize = 0;
  dspmath::Curve freq{}, total{};
  total.fill(-2.0);
  EXPECT_FALSE(ComputeChannelCurve(p, 1, freq, total));
  // BandsOf answers such indexes with channel 0's bands, so an empty span cannot be what refuses
  // them: the channel number itself has to be checked.
  EXPECT_FALSE(ComputeChannelCurve(p, 8, freq, total));
  EXPECT_FALSE(ComputeChannelCurve(p, -1, freq, total));
  EXPECT_EQ(total[0], -2.0);
}

}  // namespace
}  // namespace tuning
