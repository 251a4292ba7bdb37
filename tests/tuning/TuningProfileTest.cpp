/*
 * Fixes the default values of a TuningProfile, its copy and reset behaviour, the bounds of
 * BandsOf, the ranges kept by the filter setters, and how a SceneSet numbers and names its scenes.
 * A profile stores its bands inline and BandsOf hands out a view into that storage, its length
 * limited by the channel's eqSize and capacity. The other tuning code relies on these rules when
 * sizes and filter values arrive from a file or the processor.
 */
#include <gtest/gtest.h>

#include "tuning/CodeTables.h"
#include "tuning/SceneSet.h"
#include "tuning/TuningProfile.h"

namespace tuning {
namespace {

TEST(ProfileDefaults, ChannelOneIsAFullRangeWithBothFiltersOff) {
  const TuningProfile p;
  const Crossover& x = p.channels[0].crossover;
  EXPECT_EQ(p.outputs[0], 6);
  EXPECT_EQ(x.hp.fs, 20);
  EXPECT_EQ(x.hp.slope, 0);
  EXPECT_EQ(x.hp.bypass, 1);
  EXPECT_EQ(x.hp.type, 3);
  EXPECT_EQ(x.lp.fs, 20000);
  EXPECT_EQ(x.lp.slope, 0);
  EXPECT_EQ(x.lp.bypass, 1);
  EXPECT_EQ(x.lp.type, 3);
  EXPECT_EQ(x.bpType, 0);
}

TEST(ProfileDefaults, ChannelSevenIsTheLeftSubwoofer) {
  const TuningProfile p;
  const Crossover& x = p.channels[6].crossover;
  EXPECT_EQ(p.outputs[6], 22);
  EXPECT_EQ(x.hp.fs, 30);
  EXPECT_EQ(x.hp.slope, 4);
  EXPECT_EQ(x.hp.bypass, 0);
  EXPECT_EQ(x.lp.fs, 50);
  EXPECT_EQ(x.lp.slope, 2);
  EXPECT_EQ(x.hp.type, 1);
  EXPECT_EQ(x.lp.type, 1);
  EXPECT_EQ(x.bpType, 3);
}

TEST(ProfileDefaults, EveryFieldStartsAtItsDefault) {
  const TuningProfile p;
  EXPECT_EQ(p.model, -1);
  EXPECT_EQ(p.mainVersion, -1);
  EXPECT_EQ(p.slaveVersion, -1);
  EXPECT_EQ(p.source, 0);
  EXPECT_EQ(p.mainVolume, -5);
  EXPECT_EQ(p.subVolume, 0);
  EXPECT_EQ(p.mainVolumeMute, 0);
  EXPECT_EQ(p.currChannel, 0);
  EXPECT_EQ(p.linkMode, 0);
  EXPECT_EQ(p.lockMode, 0);
  EXPECT_EQ(p.inputThreshold, -60);
  EXPECT_EQ(p.powerOffTime, 0);
  EXPECT_EQ(p.outputs, kDefaultOutputs);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(p.linkOutputs[ch], -1);
    EXPECT_EQ(p.showChEqualizer[ch], 0);
    const ChannelSettings& c = p.channels[ch];
    EXPECT_EQ(c.eqSize, ch < 6 ? 31 : 11);
    EXPECT_EQ(c.gain, 0.0f);
    EXPECT_EQ(c.mute, 0);
    EXPECT_EQ(c.delay, 0.0f);
    EXPECT_EQ(c.phase, 0);
    EXPECT_EQ(c.bypass, 1);
    // The crossover defaults follow from the speaker type, so a change to kDefaultOutputs also
    // changes the filters a fresh profile starts with.
    EXPECT_EQ(c.crossover.hp.fs, CrossoverDefaults(kDefaultOutputs[ch]).hp.fs);
    const auto bands = BandsOf(p, ch);
    ASSERT_EQ(bands.size(), static_cast<size_t>(c.eqSize));
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].eqGain, 0.0f);
      EXPECT_EQ(bands[i].eqFactor, 5.8f);
      EXPECT_EQ(bands[i].freq, kGeqFrequencies[i]);
      EXPECT_EQ(bands[i].enable, 1);
    }
  }
  // One bit mask per output. Sources 4 and 5 differ from the others at outputs 3 and 4 alone,
  // which have masks 4 and 8 instead of 1 and 2.
  const ChannelMasks analogue = {1, 2, 4, 8, 3, 3, 1, 2};
  const ChannelMasks stereo = {1, 2, 1, 2, 3, 3, 1, 2};
  for (int source = 0; source < kSourceCount; ++source) {
    EXPECT_EQ(p.inputs[source], source == 4 || source == 5 ? analogue : stereo) << source;
    for (const auto& perInput : p.inputMixTrim[source]) {
      for (int32_t trim : perInput) EXPECT_EQ(trim, 100);
    }
    for (const auto& perInput : p.inputMixPhase[source]) {
      for (int32_t phase : perInput) EXPECT_EQ(phase, 0);
    }
  }
  EXPECT_EQ(p.ktvValues[1], 60);
  EXPECT_EQ(p.ktvValues[2], 60);
  // Parameter ids count from 1 and are used directly as indexes, so the last valid index is
  // kKtvParameterCount itself.
  for (int id = 3; id <= kKtvParameterCount; ++id) EXPECT_EQ(p.ktvValues[id], 0);
}

TEST(ProfileDefaults, ResetProfileUndoesEveryChange) {
  TuningProfile p;
  p.model = 53;
  p.outputs[0] = 1;
  p.channels[0].crossover = CrossoverDefaults(1);
  p.channels[3].gain = -12.5f;
  p.channels[7].eqSize = 3;
  BandsOf(p, 7)[2].eqGain = 4.0f;
  p.inputs[4][2] = 0;
  p.inputMixTrim[1][2][3] = 7;
  p.ktvValues[5] = 9;
  // Shows that operator== notices the changes; without this, the equality after the reset would
  // prove little.
  EXPECT_FALSE(p == TuningProfile());
  ResetProfile(p);
  const TuningProfile fresh;
  EXPECT_TRUE(p == fresh);
  EXPECT_EQ(p.model, -1);
  EXPECT_EQ(p.outputs, fresh.outputs);
  EXPECT_EQ(p.channels[0].crossover.hp.fs, 20);
  EXPECT_EQ(p.channels[3].gain, 0.0f);
  EXPECT_EQ(p.channels[7].eqSize, 11);
  EXPECT_EQ(BandsOf(p, 7)[2].eqGain, 0.0f);
  EXPECT_EQ(p.inputs, fresh.inputs);
  EXPECT_EQ(p.inputMixTrim, fresh.inputMixTrim);
  EXPECT_EQ(p.ktvValues, fresh.ktvValues);
}

// Scenes and file loads copy whole profiles: each copy must own its bands.
TEST(ProfileCopies, OwnTheirBands) {
  TuningProfile original;
  BandsOf(original, 2)[5].eqGain = 3.5f;
  TuningProfile copy = original;
  EXPECT_TRUE(copy == original);
  EXPECT_EQ(BandsOf(copy, 2)[5].eqGain, 3.5f);
  BandsOf(copy, 2)[5].eqGain = -7.0f;
  EXPECT_EQ(BandsOf(original, 2)[5].eqGain, 3.5f);
  EXPECT_FALSE(copy == original);

  // The address of the last channel's bands has to lie inside the copy object itself. That rules
  // out a pointer or view that still leads to the original's storage.
  const auto* begin = reinterpret_cast<const char*>(&copy);
  const auto* band = reinterpret_cast<const char*>(BandsOf(copy, 7).data());
  EXPECT_TRUE(band >= begin && band < begin + sizeof(copy));

  SceneSet set;
  set.scenes[3] = original;
  original = TuningProfile();
  EXPECT_EQ(BandsOf(set.scenes[3], 2)[5].eqGain, 3.5f);
  EXPECT_EQ(BandsOf(original, 2)[5].eqGain, 0.0f);
}

TEST(BandsOf, ChannelsDoNotOverlapAndEndAtTheirCapacity) {
  TuningProfile p;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    for (EqBand& band : BandsOf(p, ch)) band.freq = 1000 + ch;
  }
  // A second pass, after all channels are written: if two channels shared a band, the later write
  // would have replaced the earlier channel's number.
  for (int ch = 0; ch < kChannelCount; ++ch) {
    for (const EqBand& band : BandsOf(p, ch)) ASSERT_EQ(band.freq, 1000 + ch) << ch;
  }
  // eqSize comes from the processor and from files: never past the channel's bands.
  p.channels[6].eqSize = 31;
  EXPECT_EQ(BandsOf(p, 6).size(), 11u);
  p.channels[6].eqSize = -4;
  EXPECT_TRUE(BandsOf(p, 6).empty());
  p.channels[0].eqSize = 12;
  EXPECT_EQ(BandsOf(p, 0).size(), 12u);
}

TEST(BandsOf, AChannelOutsideTheOutputsGivesChannelZerosBands) {
  TuningProfile p;
  // The fallback keeps a bad index inside the storage but is no error signal: writing through the
  // result changes channel 0. A caller that must refuse such a channel has to check the number
  // first.
  for (int ch : {-1, 8, 100, -2147483647 - 1}) {
    EXPECT_EQ(BandsOf(p, ch).data(), BandsOf(p, 0).data()) << ch;
    EXPECT_EQ(BandsOf(p, ch).size(), 31u);
    EXPECT_EQ(BandCapacityOf(ch), 31);
  }
  EXPECT_EQ(BandCapacityOf(7), 11);
}

// One input goes to all three setters; the other columns are what each of them should store.
struct SetterCase {
  int32_t value;
  int32_t fs;
  int32_t type;
  int32_t slope;
};

// A frequency outside 20-20000 becomes 20, even when it was too high, and a type outside 1-3
// becomes 1. A slope has its negative values raised to 0 but no upper limit here: 20001 is kept.
// Slope 0 switches the bypass on, any other switches it off.
TEST(FilterSettings, SettersKeepValuesInRange) {
  const SetterCase cases[] = {
      {20, 20, 1, 20},
      {19, 20, 1, 19},
      {20000, 20000, 1, 20000},
      {20001, 20, 1, 20001},
      {2, 20, 2, 2},
      {3, 20, 3, 3},
      {4, 20, 1, 4},
      {0, 20, 1, 0},
      {-3, 20, 1, 0},
      {-2147483647 - 1, 20, 1, 0},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.value);
    FilterSettings f;
    f.SetFs(c.value);
    EXPECT_EQ(f.fs, c.fs);
    f.SetType(c.value);
    EXPECT_EQ(f.type, c.type);
    f.SetSlope(c.value);
    EXPECT_EQ(f.slope, c.slope);
    EXPECT_EQ(f.bypass, c.slope == 0 ? 1 : 0);
  }
}

TEST(SceneSet, SceneNumbersSelectLiveOrStoredProfiles) {
  SceneSet set;
  // Scene 0 is the live profile and scenes 1-10 are stored at index scene - 1; other numbers give
  // null, which callers have to expect.
  EXPECT_EQ(set.ProfileOfScene(0), &set.live);
  EXPECT_EQ(set.ProfileOfScene(1), &set.scenes[0]);
  EXPECT_EQ(set.ProfileOfScene(10), &set.scenes[9]);
  for (int scene : {-1, 11, 255}) EXPECT_EQ(set.ProfileOfScene(scene), nullptr) << scene;
  const SceneSet& constSet = set;
  EXPECT_EQ(constSet.ProfileOfScene(4), &set.scenes[3]);
}

TEST(SceneSet, NamesHoldAtMostEightUnits) {
  SceneSet set;
  SetSceneName(set.sceneName[0], u"Club");
  EXPECT_EQ(SceneNameText(set.sceneName[0]), u"Club");
  SetSceneName(set.sceneName[1], u"Concert hall");
  EXPECT_EQ(SceneNameText(set.sceneName[1]), u"Concert ");
  // A shorter name over a longer one: leftover units must be cleared, or the text would read
  // "Hincert ".
  SetSceneName(set.sceneName[1], u"Hi");
  EXPECT_EQ(SceneNameText(set.sceneName[1]), u"Hi");
  EXPECT_TRUE(SceneNameText(set.sceneName[2]).empty());

  set.live.model = 53;
  set.scenes[9].mainVolume = 3;
  set.Reset();
  EXPECT_EQ(set.live.model, -1);
  EXPECT_EQ(set.scenes[9].mainVolume, -5);
  EXPECT_TRUE(SceneNameText(set.sceneName[0]).empty());
}

}  // namespace
}  // namespace tuning
