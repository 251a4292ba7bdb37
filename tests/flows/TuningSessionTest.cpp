// The device-facing flows end to end against the in-process virtual processor: the read-out and
// its order, the model and version rules, pushes, stored scenes, the whole-device save and
// restore, the factory default, and what happens when the processor stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "SimLink.h"
#include "device/CommandFrame.h"
#include "device/DspDevice.h"
#include "device/WindowMessages.h"
#include "flows/HeadlessTuning.h"
#include "flows/TuningSession.h"
#include "platform/Clock.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"

using namespace tuning;
using device::CMD_DSP;
using device::CMD_FLASH;
using device::CMD_MCU;

namespace {

using Sent = testsupport::Frame;

// The fixture runs the flows against a simulated processor and records each frame the host writes.
// Tests change the processor through vp, drive the flows through S(), then compare the model, the
// processor's state and the recorded frames. Replies are handled when the receiver is drained or
// waited on, or by its own thread once a test starts it.
class Flows : public ::testing::Test {
 protected:
  Flows() {
    // The hook runs before the processor's reply to the frame goes out, so a countdown of N hits
    // the Nth write itself. With dropAfter at 1 the very first command already loses its answer. A
    // counter at 0 is disarmed.
    writes.OnWrite([this](size_t, const Sent&) {
      if (dropAfter > 0 && --dropAfter == 0) vp->DropNextReplies(dropCount);
      if (cancelAfter > 0 && --cancelAfter == 0) cancel = true;
    });
    tuning = std::make_unique<HeadlessTuning>(*link, &dialogs);
  }
  // The flows are torn down here, ahead of the members. The counters and the cancel flag are
  // declared after tuning and would otherwise be destroyed before it, while the session may still
  // hold a pointer to the flag.
  ~Flows() override { tuning.reset(); }
  TuningSession& S() { return tuning->Session(); }
  std::vector<Sent> Sent_() { return writes.Frames(); }
  void ClearSent() { writes.Clear(); }
  // The process id keeps test processes that run at the same time from touching each other's
  // files.
  std::filesystem::path Temp(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("tavrin-flows-") + std::to_string(::getpid()) + "-" + name);
  }

  // As the first member it is in force before the link and the flows are built, and it outlives
  // them. It shortens pauses and timeouts to a hundredth, which keeps the tests of lost replies
  // quick.
  platform::ScopedClockScale fast{0.01};
  ScriptedDialogs dialogs;
  testsupport::SimLink sl{sim::SimConfig{}, false};
  // These are references into sl, not owners of their own, so sl has to be declared before them.
  std::shared_ptr<sim::VirtualProcessor>& vp = sl.vp;
  std::unique_ptr<device::DspDevice>& link = sl.link;
  testsupport::HostWrites writes{*sl.vp};
  std::unique_ptr<HeadlessTuning> tuning;
  // Armed from the writing thread's hook only.
  std::atomic<int> dropAfter{0};
  std::atomic<int> dropCount{0};
  // Sets cancel while the Nth command is being written, which is how a test stops a push at an
  // exact frame.
  std::atomic<int> cancelAfter{0};
  std::atomic<bool> cancel{false};
};

// A processor state with something distinctive in every setting the read-out and the pushes
// carry.
sim::SceneSettings Distinctive(int seed) {
  // Starting from the default scene gives the fields not set below a valid value. The seed shifts
  // the others, so scenes made from different seeds can be told apart.
  sim::SceneSettings s = sim::DefaultScene();
  for (int ch = 0; ch < 8; ++ch) {
    sim::OutputChannel& o = s.outputs[ch];
    o.level = static_cast<int8_t>(-(seed + ch));
    o.delayMs = static_cast<uint8_t>(ch);
    // The remainder keeps the fraction below one millisecond. Seed 3 gives 375, so channel 7 has a
    // delay of 7.375 ms; seed 20 gives 2500, which wraps to 500.
    o.delayThousandths = static_cast<uint16_t>(125 * seed % 1000);
    o.mute = static_cast<uint8_t>((ch + seed) % 2);
    o.phase = static_cast<uint8_t>((ch + seed + 1) % 2);
    o.type = static_cast<uint8_t>(ch + 1 + seed % 3);
    o.peqBypass = static_cast<uint8_t>(ch % 2);
    o.hpType = 2, o.hpFreq = static_cast<uint16_t>(60 + seed), o.hpSlope = 2;
    o.lpType = 3, o.lpFreq = static_cast<uint16_t>(8000 + seed), o.lpSlope = 4;
    const int bands = sim::OutputBandCount(ch);
    for (int b = 0; b < bands; ++b) {
      o.eq[b].freq = static_cast<uint16_t>(100 + 10 * b + seed);
      o.eq[b].qInt = 2;
      o.eq[b].qHundredths = static_cast<uint8_t>(b % 10 * 10);  // the wire carries Q in tenths
      // The processor's gain is offset by 18. Band 10 with seed 3 gives 18 + 13 % 7 = 24, and with
      // the 5 tenths that is 24.5, which the model shows as 6.5.
      o.eq[b].gain = static_cast<uint8_t>(18 + (b + seed) % 7);
      o.eq[b].gainTenths = 5;
    }
  }
  for (int src = 0; src < sim::kSourceCount; ++src)
    for (int ch = 0; ch < 8; ++ch) s.sources[src].mix[ch] = static_cast<uint8_t>((ch + src + seed) % 64);
  return s;
}

TEST_F(Flows, ReadOutAsksInItsOrderAndFillsTheModel) {
  sim::ProcessorState st = vp->State();
  st.live = Distinctive(3);
  st.unit.mainVolume = -9;
  st.unit.source = 0x53;
  const uint8_t club[16] = {'C', 'l', 'u', 'b'};
  // The processor's scene arrays are indexed by scene number from 1, the model's from 0. The name
  // stored at 4 is therefore expected in sceneName[3].
  std::copy(std::begin(club), std::end(club), st.scenes.storedName[4].begin());
  st.scenes.workingName[4] = st.scenes.storedName[4];
  vp->SetState(st);

  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  EXPECT_EQ(S().MissedReplies(), 0);
  EXPECT_TRUE(link->IsDeviceOpen());
  EXPECT_TRUE(link->IsCmdQueueEnabled());

  std::vector<std::pair<int, int>> expected = {{CMD_MCU, 0x1F}, {CMD_MCU, 0x08}, {CMD_DSP, 0x01}, {CMD_DSP, 0x02},
                                               {CMD_DSP, 0x03}, {CMD_DSP, 0x04}, {CMD_DSP, 0x35}, {CMD_FLASH, 0x0F},
                                               {CMD_DSP, 0x07}, {CMD_DSP, 0x0D}, {CMD_DSP, 0x34}, {CMD_DSP, 0x0E},
                                               {CMD_DSP, 0x0F}, {CMD_DSP, 0x05}, {CMD_DSP, 0x05}, {CMD_DSP, 0x12}};
  // A band query covers at most eight bands. The six channels with 31 bands need four each (0-7,
  // 8-15, 16-23, 24-30) and the two with 11 bands need two each, 28 in all.
  for (int i = 0; i < 6 * 4 + 2 * 2; ++i) expected.push_back({CMD_DSP, 0x06});
  for (int sub : {0x08, 0x09, 0x0A}) expected.push_back({CMD_DSP, sub});
  for (int i = 0; i < 7; ++i) expected.push_back({CMD_DSP, 0x0B});
  for (int i = 0; i < 10; ++i) expected.push_back({CMD_FLASH, 0x0B});
  const auto got = Sent_();
  std::vector<std::pair<int, int>> order;
  std::vector<std::vector<uint8_t>> eqRanges;
  for (const Sent& s : got) {
    order.push_back({s.group, s.sub});
    if (s.group == CMD_DSP && s.sub == 0x06 && s.data.size() == 5)
      eqRanges.push_back({s.data[2], s.data[3], s.data[4]});
  }
  EXPECT_EQ(order, expected);
  ASSERT_EQ(eqRanges.size(), 28u);
  // Each range is channel, first band, last band. Index 3 is the last query of channel 0, index 24
  // the first of channel 6 after 6 * 4 queries, and index 27 the short last range of channel 7.
  EXPECT_EQ(eqRanges[3], (std::vector<uint8_t>{0, 24, 30}));
  EXPECT_EQ(eqRanges[24], (std::vector<uint8_t>{6, 0, 7}));
  EXPECT_EQ(eqRanges[27], (std::vector<uint8_t>{7, 8, 10}));

  const TuningProfile& live = S().Model().live;
  EXPECT_EQ(live.model, 53);
  EXPECT_EQ(live.mainVolume, -9);
  EXPECT_EQ(live.source, 2);
  // Follows from the seed: -(3 + 2) for channel 2. The expected values below come from the same
  // formulas in Distinctive, so a change there has to be carried over here.
  EXPECT_FLOAT_EQ(live.channels[2].gain, -5.0f);
  EXPECT_FLOAT_EQ(live.channels[7].delay, 7.375f);
  EXPECT_EQ(live.outputs[0], 1);
  EXPECT_EQ(live.channels[5].crossover.lp.fs, 8003);
  EXPECT_EQ(live.channels[5].crossover.lp.slope, 4);
  EXPECT_EQ(live.channels[1].bypass, 1);
  const EqBand& b = BandsOf(live, 6)[10];
  // Band 10 has 100 + 10 * 10 + 3 = 203. Its hundredths of Q come to 10 % 10 * 10 = 0, so Q is
  // exactly 2.
  EXPECT_EQ(b.freq, 203);
  EXPECT_NEAR(b.eqFactor, 2.0f, 1e-4);
  EXPECT_NEAR(b.eqGain, 6.5f, 1e-4);
  EXPECT_EQ(live.inputs[5][4], (4 + 5 + 3) % 64);
  EXPECT_EQ(std::u16string(SceneNameText(S().Model().sceneName[3])), u"Club");
  EXPECT_NE(S().CurveOf(0)[0], 0.0) << "curves are computed after the read-out";
}

struct VersionCase {
  uint8_t model, main, slave;
  ConnectResult result;
};

TEST_F(Flows, ModelAndVersionRules) {
  // The main number decides first and the slave number only on a tie: 16.0 connects although its
  // slave number is below 2, and 14.9 is too old although its slave number is above it. Firmware
  // that is too old keeps the device open; a wrong model closes it.
  const VersionCase cases[] = {
      {53, 15, 2, ConnectResult::kConnected},      {53, 16, 0, ConnectResult::kConnected},
      {53, 15, 1, ConnectResult::kFirmwareTooOld}, {53, 14, 9, ConnectResult::kFirmwareTooOld},
      {52, 15, 2, ConnectResult::kWrongModel},
  };
  std::vector<uint32_t> posted;
  tuning->Receiver().SetOtherHandler([&](platform::Message& m) { posted.push_back(m.id); });
  using namespace device;
  for (const VersionCase& c : cases) {
    posted.clear();
    vp->SetModel(c.model);
    vp->SetVersion(c.main, c.slave);
    dialogs.shown.clear();
    EXPECT_EQ(S().Connect(), c.result) << int(c.model) << " " << int(c.main) << "." << int(c.slave);
    const bool stays = c.result == ConnectResult::kConnected || c.result == ConnectResult::kFirmwareTooOld;
    // Notices can still be waiting in the receiver when Connect returns. Without this step the
    // comparison of posted would miss them.
    tuning->Receiver().Drain();
    std::vector<uint32_t> expected = {WM_SHOW_LOADING, WM_CONNECTED, WM_HIDE_LOADING};
    if (c.result == ConnectResult::kFirmwareTooOld) expected.push_back(WM_FORCE_UPDATE);
    // A wrong model hides the loading window twice in total, since this notice comes on top of the
    // one already in the list.
    if (c.result == ConnectResult::kWrongModel) expected.push_back(WM_HIDE_LOADING);
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(link->IsDeviceOpen(), stays);
    // After a wrong model the live profile is back at -1. The number that was reported survives
    // only in the applier, where the check below reads it.
    EXPECT_EQ(S().Model().live.model, stays ? 53 : -1);
    if (c.model != 53) {
      EXPECT_EQ(S().Applier().ReportedModel(), 52);
      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].text, "${device_not_match} 52");
      // Another model is not read any further than its handshake.
      EXPECT_EQ(Sent_().back().sub, 0x1F) << "the last word is PC_Connect(0)";
    }
    S().Disconnect();
    ClearSent();
  }
}

// Only a handshake that arrived whole and reported the abnormal status means "out of order";
// one lost or corrupted twice is no answer, and one split over two reports connects.
TEST_F(Flows, TheHandshakeIsJudgedOnlyFromAWholeReply) {
  struct Case {
    const char* name;
    std::function<void(sim::VirtualProcessor&)> arm;
    ConnectResult result;
  };
  // The handshake is asked at most twice, and the counts below build on that: one spoiled reply
  // leaves the second attempt to connect, two use up both.
  const Case cases[] = {
      {"split", [](sim::VirtualProcessor& v) { v.SplitNextReplies(1); }, ConnectResult::kConnected},
      {"corrupted once", [](sim::VirtualProcessor& v) { v.CorruptNextReplies(1); }, ConnectResult::kConnected},
      {"corrupted twice", [](sim::VirtualProcessor& v) { v.CorruptNextReplies(2); }, ConnectResult::kNoAnswer},
      {"lost twice", [](sim::VirtualProcessor& v) { v.DropNextReplies(2); }, ConnectResult::kNoAnswer},
      {"abnormal", [](sim::VirtualProcessor& v) { v.SetHandshakeStatus(0xF0); }, ConnectResult::kAbnormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the status back to normal before the case arms its own fault, so a status set by one
    // case cannot decide the next.
    vp->SetHandshakeStatus(0x00);
    c.arm(*vp);
    EXPECT_EQ(S().Connect(), c.result);
    S().Disconnect();
  }
}

TEST_F(Flows, NoHandshakeReplyEndsTheConnection) {
  // The handshake is asked twice before the processor counts as silent.
  vp->DropNextReplies(2);
  EXPECT_EQ(S().PC_UI_Status_Init(), -1);
  link->CloseHIDDevice(true);
  // The replies have to be dropped anew, because the two attempts of the direct call above used up
  // the first two.
  vp->DropNextReplies(2);
  std::vector<uint32_t> posted;
  tuning->Receiver().SetOtherHandler([&](platform::Message& m) { posted.push_back(m.id); });
  EXPECT_EQ(S().Connect(), ConnectResult::kNoAnswer);
  EXPECT_FALSE(link->IsDeviceOpen());
  tuning->Receiver().Drain();
  // WM_CONNECTED is absent here: it is not posted when the handshake stays unanswered, whereas a
  // wrong model does post it.
  EXPECT_EQ(posted, (std::vector<uint32_t>{device::WM_SHOW_LOADING, device::WM_HIDE_LOADING, device::WM_CONNECT_FAIL,
                                           device::WM_DISCONNECTED}));
  EXPECT_EQ(S().Model().live.model, -1);
  vp->Unplug();
  EXPECT_EQ(S().Connect(), ConnectResult::kNoDevice);
}

TEST_F(Flows, PushThenReadOutGivesTheSameProfile) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  // The profile starts from what was read, so fields the loop leaves alone still hold values the
  // processor knows. The changed ones have to survive the wire format exactly, because the
  // comparison at the end is for equality.
  TuningProfile p = S().Model().live;
  for (int ch = 0; ch < 8; ++ch) {
    p.channels[ch].gain = -1.0f * (ch + 2);
    p.channels[ch].delay = 0.5f * ch;
    p.channels[ch].mute = ch % 2;
    p.channels[ch].phase = (ch + 1) % 2;
    p.channels[ch].bypass = static_cast<uint8_t>(ch % 3 == 0);
    p.channels[ch].crossover.hp.SetFs(100 + ch);
    p.channels[ch].crossover.hp.SetSlope(2);
    p.channels[ch].crossover.lp.SetType(2);
    p.outputs[ch] = 13 + ch;
    for (auto& b : BandsOf(p, ch)) b.eqGain = 1.5f;
  }
  // The last field, enable, has to be 1. A live band reply switches its band on, so a 0 would not
  // come back as it was sent.
  BandsOf(p, 7)[10] = EqBand{-6.5f, 1.5f, 777, 1};
  for (int src = 0; src < 7; ++src) p.inputs[src][3] = src + 1;
  p.mainVolume = -5;
  p.mainVolumeMute = 1;
  ClearSent();
  S().SetReadCurProfileToMCU(p);
  const auto pushed = Sent_();
  ASSERT_FALSE(pushed.empty());
  EXPECT_EQ(pushed[0].sub, 0x02);
  EXPECT_EQ(pushed[0].data.back(), 11) << "the main volume goes out as 6 - mainVolume";
  EXPECT_EQ(vp->State().live.outputs[3].level, -5) << "levels go out negated and come back as set";

  // The model is emptied first, so whatever matches p afterwards was read back from the processor
  // and not left over from the push.
  S().Model().live = TuningProfile();
  ASSERT_EQ(S().PC_UI_Status_Init(), 0);
  tuning->Receiver().Drain();
  const TuningProfile& back = S().Model().live;
  EXPECT_EQ(S().MissedReplies(), 0);
  EXPECT_EQ(back.channels, p.channels);
  EXPECT_EQ(back.bandStorage, p.bandStorage);
  EXPECT_EQ(back.outputs, p.outputs);
  EXPECT_EQ(back.inputs, p.inputs);
  EXPECT_EQ(back.mainVolume, p.mainVolume);
  EXPECT_EQ(back.mainVolumeMute, p.mainVolumeMute);
}

// (group, sub) of each command, runs of the same command counted once.
std::vector<std::pair<int, int>> Runs(const std::vector<Sent>& sent, size_t from, size_t to) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = from; i < to && i < sent.size(); ++i) {
    const std::pair<int, int> c{sent[i].group, sent[i].sub};
    // Only neighbours are folded: A A B A gives A B A, so a command that turns up again out of its
    // place still shows.
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

TEST_F(Flows, WholePushWritesEachSceneThenItsNameAndSaveThenQueuesTheLiveSettings) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  // Index 4 is scene 5. This one distinctive name shows below that names are matched to the right
  // scene.
  SetSceneName(S().Model().sceneName[4], u"Five");
  ClearSent();
  S().SetReadWholeProfileToMCU();
  // Per scene: two filters per channel, every band, six range commands, the mixes of seven
  // sources, the name and the save.
  const size_t perScene = 8 * 2 + 6 * 31 + 2 * 11 + 6 + 7 + 2;
  // The live part goes through the queue; wait until the sender thread has written all of it.
  const size_t total = 10 * perScene + 2 + perScene - 2;
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(60)));
  const auto sent = Sent_();

  // The expected runs of one scene: a channel's two filter frames fold into one 0x05, its 31 or 11
  // band frames into one 0x06, and the seven mixes into one 0x0B. Unfolded that is 16 + 186 + 22 +
  // 6 + 7 + 2 = 239 frames a scene, and 2629 for the whole push.
  std::vector<std::pair<int, int>> scene;
  for (int ch = 0; ch < 8; ++ch) {
    scene.push_back({CMD_DSP, 0x05});
    scene.push_back({CMD_DSP, 0x06});
  }
  for (int sub : {0x0D, 0x08, 0x09, 0x0A, 0x07, 0x12, 0x0B}) scene.push_back({CMD_DSP, sub});
  scene.push_back({CMD_FLASH, 0x0B});
  scene.push_back({CMD_FLASH, 0x08});
  ASSERT_EQ(sent.size(), total);
  for (int k = 1; k <= 10; ++k) {
    const size_t at = (k - 1) * perScene;
    EXPECT_EQ(Runs(sent, at, at + perScene), scene) << "scene " << k;
    for (size_t i = at; i < at + perScene; ++i) {
      const Sent& c = sent[i];
      // Flash commands are left out here because the name and the save are checked one by one
      // below.
      if (c.group == CMD_DSP) {
        EXPECT_EQ(c.data[0], k) << "every setting is addressed to its scene";
      }
    }
    const Sent& name = sent[at + perScene - 2];
    EXPECT_EQ(name.data[0], k);
    EXPECT_EQ(name.data[1], 16) << "names always go out as 16 bytes";
    const Sent& save = sent[at + perScene - 1];
    EXPECT_EQ(save.data, (std::vector<uint8_t>{static_cast<uint8_t>(k), 1}));
  }
  // The fifth scene's name is the last frame but one of its block, index 5 * 239 - 2 = 1193. The
  // text starts after the scene number and the length byte.
  EXPECT_EQ(std::string(sent[5 * perScene - 2].data.begin() + 2, sent[5 * perScene - 2].data.begin() + 6), "Five");

  // The live part opens with two commands that the stored scenes do not have, and leaves out the
  // closing name and save.
  std::vector<std::pair<int, int>> live = {{CMD_DSP, 0x02}, {CMD_DSP, 0x04}};
  live.insert(live.end(), scene.begin(), scene.end() - 2);
  EXPECT_EQ(Runs(sent, 10 * perScene, sent.size()), live);
}

// A push tells how many of its commands the processor confirmed; it goes on past a lost
// acknowledgement, gives up on a processor that stopped answering, and a cancel takes effect after
// the command in flight.
TEST_F(Flows, PushesCountTheCommandsTheProcessorDidNotConfirm) {
  constexpr int kScenePush = 2 + 8 * 2 + 6 * 31 + 2 * 11 + 6 + 7;
  // A stored scene swaps the two leading commands of the live push for its name and save, so both
  // come to 239 commands and the whole push to 11 * 239 = 2629.
  constexpr int kWholePush = 10 * (kScenePush - 2 + 2) + kScenePush;
  struct Case {
    const char* name;
    bool whole;
    int dropAfter, dropCount, cancelAfter;
    bool confirmed;
    int missed, sent;
    bool silent;
  };
  // A push command is not sent again when its answer is lost, so losses leave the count of sent
  // frames unchanged. Three misses in a row end the push: with replies dropped from command 300
  // on, 300, 301 and 302 go unanswered and 302 is the last one sent.
  const Case cases[] = {
      {"scene, all confirmed", false, 0, 0, 0, true, 0, kScenePush, false},
      {"scene, two lost on the way", false, 100, 2, 0, false, 2, kScenePush, false},
      {"scene, silent processor", false, 1, 100000, 0, false, 3, 3, true},
      {"scene, cancelled mid-channel", false, 0, 0, 50, false, 0, 50, false},
      {"whole, all confirmed", true, 0, 0, 0, true, 0, kWholePush, false},
      {"whole, one lost on the way", true, 1500, 1, 0, false, 1, kWholePush, false},
      {"whole, silent processor", true, 300, 100000, 0, false, 3, 302, true},
  };
  S().SetCancelFlag(&cancel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
    ClearSent();
    cancel = false;
    // The counters are armed after Connect, so the frames of the read-out do not run them down and
    // the numbers count from the push's first command.
    dropAfter = c.dropAfter;
    dropCount = c.dropCount;
    cancelAfter = c.cancelAfter;
    const device::Outcome pushed =
        c.whole ? S().SetReadWholeProfileToMCU() : S().SetReadCurProfileToMCU(S().Model().live);
    EXPECT_EQ(pushed.IsAnswered(), c.confirmed);
    EXPECT_FALSE(pushed.IsRefused()) << "a lost or cancelled command is no refusal";
    EXPECT_EQ(S().MissedReplies(), c.missed);
    EXPECT_EQ(S().CommandsSent(), c.sent);
    EXPECT_EQ(static_cast<int>(Sent_().size()), c.sent) << "every command is sent unless the push has to stop";
    EXPECT_EQ(S().StoppedAnswering(), c.silent);
    // Takes back the drops that are still pending. The silent cases leave nearly 100000 of them,
    // which would make the next Connect fail.
    vp->DropNextReplies(0);
    S().Disconnect();
  }
}

TEST_F(Flows, StoredScenesReadSaveLoadAndDelete) {
  sim::ProcessorState st = vp->State();
  st.scenes.stored[4] = Distinctive(7);
  // Bit 3 marks scene 4 as stored.
  st.scenes.validMask = 1 << 3;
  vp->SetState(st);
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  const TuningProfile liveBefore = S().Model().live;

  ClearSent();
  ASSERT_TRUE(S().ReadSceneToModel(4));
  const auto got = Sent_();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].sub, 0x09);
  EXPECT_EQ(got[0].data, (std::vector<uint8_t>{4, 255}));
  // Seed 7 gives -(7 + 1) for channel 1, and the output type below is 0 + 1 + 7 % 3 = 2.
  EXPECT_FLOAT_EQ(S().Model().scenes[3].channels[1].gain, -8.0f);
  EXPECT_EQ(S().Model().scenes[3].outputs[0], 2);
  EXPECT_TRUE(S().Model().live == liveBefore) << "a stored scene's replies leave the live settings alone";
  // Scene numbers run from 1 to 10, and a number outside that range is turned down.
  EXPECT_FALSE(S().ReadSceneToModel(0));
  EXPECT_FALSE(S().ReadSceneToModel(11));

  // Save the live settings under a Chinese name, change the live settings, load them back.
  SceneName name{};
  SetSceneName(name, u"\u4E2D\u6587Club");
  ASSERT_TRUE(S().SaveScene(2, name));
  EXPECT_TRUE(tuning->TakeSceneAck(device::WM_SCENE_VALUE, 2));
  const std::string gbk =
      "\xD6\xD0\xCE\xC4"
      "Club";
  const auto stored = vp->State().scenes.storedName[2];
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), gbk);
  EXPECT_EQ(stored[8], 0);

  // The state is fetched again because SetState writes it back whole. The copy taken before
  // SaveScene would wipe out the scene that was just stored.
  st = vp->State();
  st.live = Distinctive(1);
  vp->SetState(st);
  ASSERT_TRUE(S().LoadScene(2));
  EXPECT_TRUE(S().Model().live.channels == liveBefore.channels);
  EXPECT_EQ(std::u16string(SceneNameText(S().Model().sceneName[1])), u"\u4E2D\u6587Club");
  EXPECT_TRUE(link->IsCmdQueueEnabled());

  ASSERT_TRUE(S().DeleteScene(2));
  EXPECT_TRUE(tuning->TakeSceneAck(device::WM_SCENE_DELETED, 2));
  // Scene 2 is bit 1 of the mask. The model's copy of the name has to be emptied as well, which
  // the next check covers.
  EXPECT_EQ(vp->State().scenes.validMask & (1 << 1), 0);
  EXPECT_EQ(SceneNameText(S().Model().sceneName[1]).size(), 0u);
}

// A processor that says "not ready": each operation the user starts reports the refusal with its
// code, and neither the processor's settings nor the model moved. The scene list's and the main
// window's loading windows close on these outcomes, so one taken for an answer would trap them.
TEST_F(Flows, RefusedOperationsSaySoAndChangeNothing) {
  sim::ProcessorState st = vp->State();
  st.scenes.stored[2] = Distinctive(3);
  st.scenes.working[2] = st.scenes.stored[2];
  st.scenes.validMask = 1 << 1;
  st.live = Distinctive(2);
  vp->SetState(st);
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  // Fills the model's copy of scene 2, so the later comparison has real settings to protect.
  ASSERT_TRUE(S().ReadSceneToModel(2));
  SceneName name{};
  SetSceneName(name, u"New");
  S().Model().sceneName[1] = SceneName{};
  // Differs from the name that the save below tries to store, so a refused save that renamed the
  // scene too early would show.
  SetSceneName(S().Model().sceneName[1], u"Kept");
  std::vector<uint32_t> others;
  tuning->Receiver().SetOtherHandler([&](platform::Message& m) { others.push_back(m.id); });

  struct Case {
    const char* name;
    uint8_t group, sub;
    std::function<device::Outcome()> run;
    std::vector<uint32_t> posted;
  };
  // Each case names the one command that is refused, which need not be the first one the operation
  // sends. The live push, for instance, sends filters and bands ahead of 0x08; the live state
  // still compares equal because the push carries the values just read. The last column lists the
  // notices the operation posts on a refusal.
  const Case cases[] = {
      {"scene load", CMD_FLASH, 0x09, [&] { return S().LoadScene(2); }, {}},
      {"scene save", CMD_FLASH, 0x08, [&] { return S().SaveScene(2, name); }, {}},
      {"scene delete", CMD_FLASH, 0x0A, [&] { return S().DeleteScene(2); }, {}},
      {"push of the live settings", CMD_DSP, 0x08, [&] { return S().PushLive(); }, {}},
      {"whole push", CMD_FLASH, 0x08, [&] { return S().PushWhole(); }, {}},
      {"factory default", CMD_MCU, 0x90, [&] { return S().FactoryDefaultOnDevice(); }, {device::WM_HIDE_LOADING}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::ProcessorState before = vp->State();
    const SceneSet modelBefore = S().Model();
    // Clears out notices from Connect or the previous case, so that others holds just what this
    // operation posts.
    tuning->Receiver().Drain();
    others.clear();
    vp->RefuseNextSets(c.group, c.sub, 100);
    const device::Outcome got = c.run();
    // Refusals that were not used up are cancelled, so they cannot reach a later case that uses
    // the same command, as the save and the whole push do.
    vp->RefuseNextSets(c.group, c.sub, 0);
    EXPECT_TRUE(got.IsRefused()) << device::OutcomeName(got);
    EXPECT_EQ(got.ack, device::ACK_NOT_READY);
    tuning->Receiver().Drain();
    EXPECT_EQ(others, c.posted);
    const sim::ProcessorState after = vp->State();
    EXPECT_TRUE(after.live == before.live);
    EXPECT_TRUE(after.scenes.stored[2] == before.scenes.stored[2]);
    EXPECT_EQ(after.scenes.validMask, before.scenes.validMask);
    EXPECT_TRUE(S().Model().live == modelBefore.live);
    EXPECT_TRUE(S().Model().scenes[1] == modelBefore.scenes[1]);
    EXPECT_EQ(std::u16string(SceneNameText(S().Model().sceneName[1])), u"Kept");
    EXPECT_TRUE(link->IsCmdQueueEnabled());
  }
  // The same operations answered: the refusal knob really was the only difference.
  EXPECT_TRUE(S().SaveScene(2, name).IsAnswered());
  EXPECT_EQ(std::u16string(SceneNameText(S().Model().sceneName[1])), u"New");
  EXPECT_TRUE(S().LoadScene(2).IsAnswered());
}

TEST_F(Flows, WholeDeviceSaveThenRestoreBringsEverythingBack) {
  sim::ProcessorState st = vp->State();
  for (int k = 1; k <= 10; ++k) {
    st.scenes.stored[k] = Distinctive(k);
    st.scenes.working[k] = st.scenes.stored[k];
    // The name is cleared before copying, so no bytes of an earlier, longer name remain behind the
    // new one.
    st.scenes.storedName[k] = {};
    const std::string n = "Scene" + std::to_string(k);
    std::copy(n.begin(), n.end(), st.scenes.storedName[k].begin());
  }
  // Ten bits set, one for each of the scenes 1 to 10.
  st.scenes.validMask = 0x3FF;
  // Seed 20 lies outside the scenes' seeds 1 to 10, so live settings mixed up with a scene's would
  // not compare equal.
  st.live = Distinctive(20);
  st.unit.mainVolume = -12;
  vp->SetState(st);
  const sim::ProcessorState original = vp->State();

  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  const auto path = Temp("whole.wpf");
  std::filesystem::remove(path);
  ASSERT_TRUE(S().SaveWholeDevice(path.string()));
  EXPECT_EQ(dialogs.LastText(), "${profile_save_ok}");
  EXPECT_EQ(dialogs.shown.back().args, std::vector<std::string>{path.string()});
  S().Disconnect();

  // Puts the processor back to factory state, so what matches the original at the end came out of
  // the file.
  vp->SetState(sim::FactoryState());
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  ASSERT_TRUE(S().LoadWholeFileAndPush(path.string()));
  const sim::ProcessorState now = vp->State();
  for (int k = 1; k <= 10; ++k) {
    EXPECT_TRUE(now.scenes.stored[k].outputs == original.scenes.stored[k].outputs) << "scene " << k;
    EXPECT_TRUE(now.scenes.stored[k].sources[4].mix == original.scenes.stored[k].sources[4].mix) << "scene " << k;
    EXPECT_EQ(now.scenes.storedName[k], original.scenes.storedName[k]) << "scene " << k;
  }
  EXPECT_TRUE(now.live.outputs == original.live.outputs);
  EXPECT_EQ(now.unit.mainVolume, -12);
  std::filesystem::remove(path);
}

// A backup the processor did not answer in full writes no file and says so; only a file that
// cannot be written is reported as such.
TEST_F(Flows, AnIncompleteBackupWritesNoFileAndSaysWhy) {
  const struct {
    const char* name;
    int dropAfter, dropCount;
    const char* path;
    const char* message;
    int missed;
    const char* during;
  } cases[] = {
      // A query is asked once more before it counts as missing: each lost query loses two replies.
      {"two queries lost in the third scene", 150, 4, "half.wpf", "${backup_incomplete}", 2, "stored scene 3"},
      {"one query lost in the live settings", 660, 2, "half.wpf", "${backup_incomplete}", 1, "the live settings"},
      {"a folder that does not exist", 0, 0, "no-such-folder/all.wpf", "${profile_create_error}", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
    // The prefix is joined to the whole relative path, so the last case points into a folder that
    // does not exist and opening the file fails there.
    const auto path = Temp(c.path);
    std::filesystem::remove(path);
    ClearSent();
    // Armed after Connect, so 150 and 660 count from the first frame of the backup. The pair of
    // numbers decides which part is hit, and MissedDuring has to name that part.
    dropAfter = c.dropAfter;
    dropCount = c.dropCount;
    EXPECT_FALSE(S().SaveWholeDevice(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(dialogs.LastText(), c.message);
    EXPECT_EQ(S().MissedReplies(), c.missed);
    EXPECT_EQ(S().MissedDuring(), c.during);
    S().Disconnect();
  }
}

TEST_F(Flows, AProcessorThatFallsSilentIsGivenUpOnAfterThreeQueries) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  const auto path = Temp("silent.wpf");
  // Far more drops than the backup can use, so the processor stays silent to the end of the test.
  vp->DropNextReplies(100000);
  ClearSent();
  EXPECT_FALSE(S().SaveWholeDevice(path.string()));
  EXPECT_TRUE(S().StoppedAnswering());
  EXPECT_FALSE(std::filesystem::exists(path));
  // ReadScene(1, 255) and two queries, each asked twice: nothing more waits out its timeout.
  EXPECT_EQ(Sent_().size(), 5u);
}

TEST_F(Flows, ReadOutStopsOnceTheProcessorIsPulledOut) {
  vp->UnplugAfterExchanges(20);
  // The result is not checked, because the test is about how the read-out ends: the link is
  // reported lost and few further frames are written.
  S().Connect();
  EXPECT_TRUE(S().LinkLost());
  EXPECT_GT(S().MissedReplies(), 0);
  // A gone device fails every exchange at once: no query waits for its timeout.
  EXPECT_LT(Sent_().size(), 25u);
}

TEST_F(Flows, PlugOutDisconnectsUnlessAnUpgradeOwnsTheDevice) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  link->SetUpgradeState(device::UPG_START);
  EXPECT_FALSE(S().DevicePlugOut());
  // Plugging in is held off too, so neither event disturbs the device while the upgrade state is
  // set.
  EXPECT_FALSE(S().DevicePlugin());
  EXPECT_TRUE(link->IsDeviceOpen()) << "an upgrade in progress keeps its device";
  link->SetUpgradeState(device::UPG_IDLE);

  S().SetForceUpdating(true);
  // The result tells the caller whether to announce the removal. Here the device is closed and the
  // model cleared all the same, unlike during an upgrade, where the link stays open.
  EXPECT_FALSE(S().DevicePlugOut()) << "no message while a forced update runs";
  EXPECT_FALSE(link->IsDeviceOpen());
  EXPECT_EQ(S().Model().live.model, -1);
  S().SetForceUpdating(false);
  ASSERT_TRUE(S().DevicePlugin());
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  EXPECT_TRUE(S().DevicePlugOut());
}

TEST_F(Flows, FactoryDefaultOnlyAfterConfirmation) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  sim::ProcessorState st = vp->State();
  // The level is changed on the processor alone. The default is 0, so -20 shows that the declined
  // reset sent nothing effective, and 0 later shows that the confirmed one ran.
  st.live.outputs[0].level = -20;
  vp->SetState(st);
  dialogs.answer = 0;
  EXPECT_FALSE(S().ResetMcuFactoryDefault());
  EXPECT_EQ(vp->State().live.outputs[0].level, -20);
  EXPECT_EQ(dialogs.LastText(), "${factory_default_tips}");

  tuning->Receiver().Drain();
  std::vector<uint32_t> others;
  tuning->Receiver().SetOtherHandler([&](platform::Message& m) { others.push_back(m.id); });
  dialogs.answer = 1;
  EXPECT_TRUE(S().ResetMcuFactoryDefault());
  EXPECT_EQ(vp->State().live.outputs[0].level, 0);
  tuning->Receiver().Drain();
  // An accepted reset posts only the reboot notice. The refused one in the test of refusals posts
  // WM_HIDE_LOADING instead.
  EXPECT_EQ(others, std::vector<uint32_t>{device::WM_DEVICE_REBOOT});
}

// A clock a test owns: it sees every pause and read timeout asked of it.
class WatchedClock : public platform::Clock {
 public:
  using Clock::Clock;
  // The lock covers only the note and is released before the real pause, so another thread that
  // uses the clock is not held up for the length of this sleep.
  void SleepMs(uint32_t ms) const override {
    {
      std::lock_guard lock(mMutex);
      mSleeps.push_back(ms);
    }
    Clock::SleepMs(ms);
  }
  // The timeout is noted in nominal milliseconds, before scaling, so tests can compare it directly
  // with the constants the flows use.
  std::chrono::microseconds ToReal(uint32_t ms) const override {
    {
      std::lock_guard lock(mMutex);
      mWaits.push_back(ms);
    }
    return Clock::ToReal(ms);
  }
  std::vector<uint32_t> Sleeps() const {
    std::lock_guard lock(mMutex);
    return mSleeps;
  }
  std::vector<uint32_t> Waits() const {
    std::lock_guard lock(mMutex);
    return mWaits;
  }

 private:
  // Mutable because the overridden methods are const. The lock is needed because the receiver's
  // thread and the calling thread use the same clock.
  mutable std::mutex mMutex;
  mutable std::vector<uint32_t> mSleeps, mWaits;
};

// The link, the flows on it and their receiver keep the time of the clock they were given; the
// process's clock, which other tests and the rest of the program use, is not asked.
TEST_F(Flows, TheFlowsKeepTheTimeOfTheirLinksClock) {
  WatchedClock own(0.01);
  // The clock is handed over before the receiver's thread starts, so the thread does not begin on
  // the process's clock.
  tuning->SetClock(own);
  tuning->Receiver().Start();
  const double processScale = platform::Clock::Process().Scale();
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  ASSERT_TRUE(S().ReadSceneToModel(1));
  // The whole list is compared: connecting pauses nowhere, and reading one scene pauses exactly
  // once, after selecting it.
  EXPECT_EQ(own.Sleeps(), std::vector<uint32_t>{TuningSession::kSceneSelectPauseMs});
  const std::vector<uint32_t> waits = own.Waits();
  EXPECT_NE(std::find(waits.begin(), waits.end(), device::kTimeoutNormal), waits.end()) << "the link's read timeouts";
  EXPECT_NE(std::find(waits.begin(), waits.end(), HeadlessReceiver::kWaitLimitMs), waits.end())
      << "the receiver's wait for the replies";
  EXPECT_EQ(platform::Clock::Process().Scale(), processScale);
  S().Disconnect();
  tuning->Receiver().Stop();
  // The local clock is destroyed at the end of this test while the fixture lives on, so the flows
  // go back to the process's clock, after the receiver's thread has stopped.
  tuning->SetClock(platform::Clock::Process());
}

TEST_F(Flows, ReceiverThreadAppliesRepliesBeforeTheFlowGoesOn) {
  sim::ProcessorState st = vp->State();
  st.live = Distinctive(5);
  vp->SetState(st);
  // From here replies are applied on the receiver's thread. The flow has to wait for them before
  // it returns, or the reads below would race with it.
  tuning->Receiver().Start();
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  // Read right after the flow returned: every reply is already in the model.
  EXPECT_FLOAT_EQ(S().Model().live.channels[7].gain, -12.0f);
  EXPECT_EQ(BandsOf(S().Model().live, 7)[10].freq, 205);
  tuning->Receiver().Stop();
}

}  // namespace

TEST_F(Flows, WorkerStepsShowNothingAndTheUiStepsReportTheirOutcome) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  dialogs.shown.clear();
  // The whole-device save: the worker reads, the UI step writes and tells.
  const auto path = Temp("split.wpf");
  // The read-out is returned as a value with its own complete flag, so the writing step needs no
  // further exchange with the processor.
  const TuningSession::WholeDeviceReadout readout = S().ReadWholeDevice();
  EXPECT_TRUE(readout.complete);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(path)) << "the worker step writes no file";
  EXPECT_TRUE(S().WriteWholeDeviceFile(path.string(), readout));
  EXPECT_EQ(dialogs.LastText(), "${profile_save_ok}");
  // An incomplete read-out is never written, whatever the UI step is given.
  std::filesystem::remove(path);
  // A full read-out marked as incomplete shows that the writing step goes by the flag and not by
  // the data it is given.
  TuningSession::WholeDeviceReadout partial = readout;
  partial.complete = false;
  partial.missed = 2;
  EXPECT_FALSE(S().WriteWholeDeviceFile(path.string(), partial));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(dialogs.LastText(), "${backup_incomplete}");

  // A scene is named by the UI step; the worker sends the model's name.
  dialogs.shown.clear();
  SceneName name{};
  SetSceneName(name, u"Split");
  // NameScene changes the model's name, and SaveSceneOnDevice takes only the scene number. Naming
  // therefore has to come first, or the save sends the old name.
  ASSERT_TRUE(S().NameScene(3, name));
  EXPECT_FALSE(S().NameScene(11, name));
  ASSERT_TRUE(S().SaveSceneOnDevice(3));
  const auto stored = vp->State().scenes.storedName[3];
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 5), "Split");
  // The factory default's worker step asks nothing.
  ASSERT_TRUE(S().FactoryDefaultOnDevice());
  EXPECT_TRUE(dialogs.shown.empty());
  std::filesystem::remove(path);
}
