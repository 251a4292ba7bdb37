// The edit commands against the virtual processor, without any window: each setting of the model,
// changed alone, goes out as one command and the processor then holds what the model says.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/SimLink.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditCommands.h"

namespace {

using testsupport::HostWrites;
using testsupport::SimLink;

class EditCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { sim->EnableCmdQueue(); }
  // What the processor holds once everything queued has been sent.
  sim::ProcessorState Settled() {
    EXPECT_TRUE(sim->WaitForQueueIdle(std::chrono::milliseconds(5000)));
    return sim.vp->State();
  }

  SimLink sim;
  HostWrites writes{*sim.vp};
  EditCommands send{*sim};
};

TEST_F(EditCommandsTest, EachSettingChangedAloneIsOneCommandAndTheProcessorHoldsIt) {
  struct Case {
    const char* what;
    std::function<void(tuning::TuningProfile&)> edit;
    std::function<void(const sim::ProcessorState&)> check;
  };
  const Case cases[] = {
      {"band",
       [](auto& p) {
         tuning::BandsOf(p, 2)[5] = {3.5f, 2.0f, 1200, 1};
       },
       [](const auto& s) {
         const sim::EqBand& b = s.live.outputs[2].eq[5];
         EXPECT_EQ(b.freq, 1200);
         EXPECT_EQ(b.gain, 21);
         EXPECT_EQ(b.gainTenths, 5);
         EXPECT_EQ(b.qInt, 2);
       }},
      // A band switched off plays flat; the model keeps its gain for when it is on again.
      {"band switched off",
       [](auto& p) {
         tuning::BandsOf(p, 7)[3] = {-6.0f, 1.0f, 500, 0};
       },
       [](const auto& s) {
         EXPECT_EQ(s.live.outputs[7].eq[3].freq, 500);
         EXPECT_EQ(s.live.outputs[7].eq[3].gain, 18);
         EXPECT_EQ(s.live.outputs[7].eq[3].gainTenths, 0);
       }},
      {"bypass", [](auto& p) { p.channels[1].bypass ^= 1; },
       [](const auto& s) { EXPECT_EQ(s.live.outputs[1].peqBypass, tuning::TuningProfile().channels[1].bypass ^ 1); }},
      {"high-pass",
       [](auto& p) {
         p.channels[0].crossover.hp.SetFs(80);
         p.channels[0].crossover.hp.slope = 2;
       },
       [](const auto& s) {
         EXPECT_EQ(s.live.outputs[0].hpFreq, 80);
         EXPECT_EQ(s.live.outputs[0].hpSlope, 2);
       }},
      {"low-pass", [](auto& p) { p.channels[6].crossover.lp.SetFs(3000); },
       [](const auto& s) { EXPECT_EQ(s.live.outputs[6].lpFreq, 3000); }},
      // The level goes out as an attenuation and comes back as the level.
      {"level", [](auto& p) { p.channels[3].SetGain(-4.0f); },
       [](const auto& s) { EXPECT_EQ(s.live.outputs[3].level, -4); }},
      {"delay", [](auto& p) { p.channels[4].SetDelay(1.234f); },
       [](const auto& s) {
         EXPECT_EQ(s.live.outputs[4].delayMs, 1);
         EXPECT_EQ(s.live.outputs[4].delayThousandths, 234);
       }},
      {"mute", [](auto& p) { p.channels[5].mute = 1; }, [](const auto& s) { EXPECT_EQ(s.live.outputs[5].mute, 1); }},
      {"phase", [](auto& p) { p.channels[6].phase = 1; }, [](const auto& s) { EXPECT_EQ(s.live.outputs[6].phase, 1); }},
      {"output type", [](auto& p) { p.outputs[7] = 9; }, [](const auto& s) { EXPECT_EQ(s.live.outputs[7].type, 9); }},
      {"routing", [](auto& p) { p.inputs[4][1] = 0b101; },
       [](const auto& s) { EXPECT_EQ(s.live.sources[4].mix[1], 0b101); }},
      {"input level", [](auto& p) { p.inputMixTrim[4][2][1] = 55; },
       [](const auto& s) { EXPECT_EQ(s.live.sources[4].inputs[2].mixTrim[1], 55); }},
      {"lock", [](auto& p) { p.lockMode = 1; }, [](const auto& s) { EXPECT_EQ(s.live.lock, 1); }},
      {"source", [](auto& p) { p.source = 5; },
       [](const auto& s) { EXPECT_EQ(s.unit.source, tuning::kInputSources[5].deviceCode); }},
      // The master volume goes out as 6 minus the volume and comes back as the volume.
      {"master volume", [](auto& p) { p.mainVolume = -17; }, [](const auto& s) { EXPECT_EQ(s.unit.mainVolume, -17); }},
      {"master mute", [](auto& p) { p.mainVolumeMute = 1; }, [](const auto& s) { EXPECT_EQ(s.unit.mute, 1); }},
      {"KTV echo delay", [](auto& p) { p.ktvValues[5] = 300; }, [](const auto& s) { EXPECT_EQ(s.unit.ktv[5], 300); }},
      {"KTV treble", [](auto& p) { p.ktvValues[10] = -4; },
       [](const auto& s) { EXPECT_EQ(static_cast<int8_t>(s.unit.ktv[10]), -4); }},
      {"noise threshold", [](auto& p) { p.inputThreshold = -42; },
       [](const auto& s) { EXPECT_EQ(s.unit.threshold, -42); }},
      {"power-off delay", [](auto& p) { p.powerOffTime = 3000; },
       [](const auto& s) { EXPECT_EQ(s.unit.powerOffMs, 3000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tuning::TuningProfile from;
    tuning::TuningProfile to = from;
    c.edit(to);
    writes.Clear();
    bool ok = false;
    EXPECT_EQ(send.Changes(from, to, ok), 1u);
    EXPECT_TRUE(ok);
    c.check(Settled());
    EXPECT_EQ(writes.Count(), 1u);
  }
}

// A linked pair is named to the processor left output first, so that it knows which outputs
// move together; unlinking names none.
TEST_F(EditCommandsTest, TheLinkNamesThePairsTheModelHolds) {
  tuning::TuningProfile p;
  p.outputs = tuning::kDefaultOutputs;  // front and rear pairs, the subwoofers
  p.linkMode = 1;
  tuning::ComputeLinkOutputs(p);
  const std::vector<device::ChannelPair> pairs = EditCommands::LinkedPairs(p);
  ASSERT_FALSE(pairs.empty());
  for (const device::ChannelPair& pair : pairs) {
    SCOPED_TRACE(pair.from);
    EXPECT_EQ(p.linkOutputs[pair.from], pair.to);
    EXPECT_LT(p.outputs[pair.from], p.outputs[pair.to]);
  }
  ASSERT_TRUE(send.Link(p, pairs));
  EXPECT_EQ(Settled().live.link.link, 1);

  p.linkMode = 0;
  p.linkOutputs.fill(-1);
  EXPECT_TRUE(EditCommands::LinkedPairs(p).empty());
  ASSERT_TRUE(send.Link(p, {}));
  EXPECT_EQ(Settled().live.link.link, 0);
}

// Indices the tables do not have (from a damaged file or a stray control) never reach the wire.
TEST_F(EditCommandsTest, SettingsOutsideTheTablesSendNothing) {
  const tuning::TuningProfile p;
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"channel -1", [&] { return send.Band(p, -1, 0); }},
      {"channel 8", [&] { return send.Level(p, tuning::kChannelCount); }},
      {"band past an 11-band output", [&] { return send.Band(p, 7, 11); }},
      {"band -1", [&] { return send.Band(p, 0, -1); }},
      {"source 7", [&] { return send.Mix(p, tuning::kSourceCount, 0); }},
      {"input 8", [&] { return send.MixLevel(p, 0, tuning::kMixInputCount, 0); }},
      {"KTV 0", [&] { return send.Ktv(p, 0); }},
      {"KTV 11", [&] { return send.Ktv(p, tuning::kKtvParameterCount + 1); }},
      {"EQ reset of output 9",
       [&] {
         const uint8_t ch[] = {0, 9};
         return send.ResetEq(ch);
       }},
  };
  writes.Clear();
  for (const auto& [what, call] : cases) EXPECT_FALSE(call()) << what;
  Settled();
  EXPECT_EQ(writes.Count(), 0u);

  tuning::TuningProfile badSource;
  badSource.source = 42;
  EXPECT_FALSE(send.Source(badSource));
}

// Many changes of one setting on the way (a drag of 100 steps) are one command; no change, none.
TEST_F(EditCommandsTest, ChangesSendEachSettingOnce) {
  const tuning::TuningProfile from;
  tuning::TuningProfile to = from;
  for (int step = 1; step <= 100; ++step) tuning::BandsOf(to, 0)[4].SetGain(static_cast<float>(step) / 10.0f);
  writes.Clear();
  bool ok = false;
  EXPECT_EQ(send.Changes(from, to, ok), 1u);
  EXPECT_TRUE(ok);
  const sim::ProcessorState s = Settled();
  EXPECT_EQ(writes.Count(), 1u);
  EXPECT_EQ(s.live.outputs[0].eq[4].gain, 28);

  writes.Clear();
  EXPECT_EQ(send.Changes(to, to, ok), 0u);
  Settled();
  EXPECT_EQ(writes.Count(), 0u);
}

// Without an open link the queue takes nothing: the edit is the tool's alone.
TEST(EditCommandsOffline, NothingIsSentWithoutAProcessor) {
  SimLink sim({}, false);
  HostWrites writes(*sim.vp);
  EditCommands send(*sim);
  tuning::TuningProfile from, to;
  to.mainVolume = -20;
  bool ok = true;
  send.Changes(from, to, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(writes.Count(), 0u);
}

}  // namespace
