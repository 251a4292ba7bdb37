/*
 * Checks the texts produced when two profiles or two whole scene sets are compared. Each test
 * builds two sides that start equal, changes a few fields and compares the complete list of lines,
 * so order and wording count as much as content. The left argument supplies the value before the
 * arrow, the right one the value after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tuning/ProfileDiff.h"

using namespace tuning;

namespace {

std::vector<std::string> Texts(const std::vector<Difference>& diffs) {
  std::vector<std::string> out;
  for (const auto& d : diffs) out.push_back(d.Text());
  return out;
}

}  // namespace

TEST(ProfileDiff, ListsWhatDiffersInTheWordsOfTheScreenGroupedByOutput) {
  TuningProfile a, b;
  BandsOf(a, 2)[6].eqGain = -2.5f;
  // The fields are frequency, type, slope and bypass. Slope 2 reads as 12 dB/oct, and a bypassed
  // filter reads as "off" whatever its other fields hold.
  b.channels[0].crossover.hp = {80, 1, 2, 0};
  a.channels[0].crossover.hp = {20, 1, 0, 1};
  b.channels[0].delay = 1.25f;
  b.outputs[3] = 0;
  b.source = 5;
  b.powerOffTime = 300;
  b.inputMixTrim[4][1][7] = 80;
  b.linkMode = 1;
  b.linkPairs = {0x01, kNoLinkPair, kNoLinkPair, kNoLinkPair};
  const auto diffs = DiffProfiles(a, b);
  EXPECT_EQ(Texts(diffs), (std::vector<std::string>{
                              "input source: Optical -> High level",
                              "power-off delay: 0 ms -> 300 ms",
                              "link: off -> on (CH1 -> CH2)",
                              "CH1 delay: 0.000 ms -> 1.250 ms",
                              "CH1 high-pass: off -> Butterworth 12 dB/oct 80 Hz",
                              "CH3 band 7 gain: -2.5 dB -> 0.0 dB",
                              "CH4 speaker: Rear R full -> Empty",
                              "CH8 input 2 level (Low level (RCA)): 100 -> 80",
                          }));
  // Output numbers count from 1 and appear once each; device-wide lines such as the input source
  // add none.
  EXPECT_EQ(ChannelsIn(diffs), (std::vector<int>{1, 3, 4, 8}));
  EXPECT_TRUE(DiffProfiles(a, a).empty());
}

TEST(ProfileDiff, FloatNoiseBelowWhatTheModelKeepsIsNoDifference) {
  TuningProfile a, b;
  a.channels[1].gain = -3.5f;
  b.channels[1].gain = -3.5f + 1e-5f;
  a.channels[1].delay = 2.5f;
  b.channels[1].delay = 2.5000002f;
  BandsOf(a, 0)[0].eqFactor = 5.8f;
  BandsOf(b, 0)[0].eqFactor = static_cast<float>(5.8000001907348633);
  BandsOf(a, 0)[1].eqGain = 0.0f;
  BandsOf(b, 0)[1].eqGain = -0.0f;
  // googletest evaluates the streamed message on failure alone, so [0] is not reached while the
  // list is empty.
  EXPECT_TRUE(DiffProfiles(a, b).empty()) << Texts(DiffProfiles(a, b))[0];
  // One step of what the model keeps is a difference.
  b.channels[1].delay = 2.501f;
  EXPECT_EQ(Texts(DiffProfiles(a, b)), (std::vector<std::string>{"CH2 delay: 2.500 ms -> 2.501 ms"}));
}

TEST(ProfileDiff, WholeDevicesCompareNamesLiveAndEveryStoredScene) {
  auto a = std::make_unique<SceneSet>(), b = std::make_unique<SceneSet>();
  SetSceneName(a->sceneName[3], u"Night");
  // -60 is shown as "off", not as a level in dB.
  b->live.mainVolume = -60;
  b->scenes[2].channels[4].mute = 1;
  // The unit's settings belong to the live settings only.
  b->scenes[2].powerOffTime = 500;
  EXPECT_EQ(Texts(DiffSceneSets(*a, *b)), (std::vector<std::string>{
                                              "scene 4 name: Night -> (empty)",
                                              "master volume: -5 dB -> off",
                                              "scene 3 CH5 mute: off -> on",
                                          }));
  EXPECT_TRUE(DiffSceneSets(*a, *a).empty());
}
