// Replies into the model: which copy a reply reaches, the guards against numbers the model does
// not hold, and the rules that change a value on the way in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ScriptedDialogs.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/CodePage.h"
#include "flows/ReplyApplier.h"

using namespace tuning;
using platform::Message;

namespace {

// The record's ownership moves into the message, so a test has to fill in its fields before this
// call; afterwards the caller's pointer is empty.
template <typename R>
Message Msg(uint32_t id, uintptr_t code, std::unique_ptr<R> rec) {
  Message m;
  m.id = id;
  m.wParam = code;
  m.record = std::move(rec);
  return m;
}

// For replies that are a single number: the value travels in lParam and no record is attached.
Message Value(uint32_t id, uintptr_t code, intptr_t value) {
  Message m;
  m.id = id;
  m.wParam = code;
  m.lParam = value;
  return m;
}

// The scene argument picks the copy that the reply reaches: 0 is the live settings and 1 to 10 are
// the stored scenes, so scene 2 lands in set.scenes[1].
std::unique_ptr<device::EqBandReply> Band(int scene, int ch, int band, int freq, float q, float gain) {
  auto r = std::make_unique<device::EqBandReply>();
  r->scene = scene;
  r->ch = ch;
  r->band = band;
  r->freq = freq;
  r->Q = q;
  r->Gain = gain;
  return r;
}

// The applier works on the set by reference, so the tests read results straight from set. The live
// observer notes the channel of each change it is told about, which lets a test tell a live change
// from a silent one. The scene set and the dialogs are declared before the applier because its
// initializer uses both.
class Applier : public ::testing::Test {
 protected:
  Applier() {
    set.Reset();
    applier.SetLiveObserver([this](uint32_t, uintptr_t, int ch) { liveChannels.push_back(ch); });
  }
  void Apply(Message m) { EXPECT_TRUE(applier.Apply(m)); }

  SceneSet set;
  ScriptedDialogs dialogs;
  ReplyApplier applier{set, nullptr, &dialogs};
  std::vector<int> liveChannels;
};

TEST_F(Applier, FilterReplyChangesOnlyItsChannelThroughTheSetters) {
  auto r = std::make_unique<device::FilterReply>();
  r->ch = 2;
  r->hp_type = 2, r->hp_freq = 80, r->hp_slope = 3;
  // Both low-pass values are outside what the model takes. The frequency 30000 does not stop at
  // the nearest limit but falls back to 20, and family 9 falls back to 1, while the valid
  // high-pass values pass unchanged.
  r->lp_type = 9, r->lp_freq = 30000, r->lp_slope = 2;
  const TuningProfile before = set.live;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_FILTER_GET, std::move(r)));
  const Crossover& x = set.live.channels[2].crossover;
  EXPECT_EQ(x.hp.fs, 80);
  EXPECT_EQ(x.hp.slope, 3);
  EXPECT_EQ(x.hp.bypass, 0);
  EXPECT_EQ(x.hp.type, 2);
  EXPECT_EQ(x.lp.fs, 20) << "out of range frequencies become 20";
  EXPECT_EQ(x.lp.type, 1) << "unknown families become Butterworth";
  EXPECT_EQ(set.live.channels[0], before.channels[0]);
  EXPECT_EQ(liveChannels, std::vector<int>{2});
}

TEST_F(Applier, EqBandOfAStoredSceneLeavesTheLiveBandsAndItsEnableAlone) {
  // The band is switched off in both copies beforehand, so the test can see which reply turns it
  // on: the stored one leaves enable at 0, the live one sets it to 1.
  BandsOf(set.scenes[1], 0)[4].enable = 0;
  BandsOf(set.live, 0)[4].enable = 0;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(2, 0, 4, 1234, 2.5f, 3.5f)));
  const EqBand& stored = BandsOf(set.scenes[1], 0)[4];
  EXPECT_EQ(stored.freq, 1234);
  EXPECT_FLOAT_EQ(stored.eqFactor, 2.5f);
  EXPECT_FLOAT_EQ(stored.eqGain, 3.5f);
  EXPECT_EQ(stored.enable, 0);
  EXPECT_EQ(BandsOf(set.live, 0)[4].eqGain, 0.0f);
  EXPECT_TRUE(liveChannels.empty()) << "a stored scene changes silently";

  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(0, 0, 4, 1234, 2.5f, 3.5f)));
  EXPECT_EQ(BandsOf(set.live, 0)[4].enable, 1) << "a live band reply switches the band on";
}

// Apply still returns true for these messages, because its result says that the message was the
// applier's to handle and not that something changed. Most numbers sit right at the edge: band 11
// on a channel holding bands 0 to 10, band 31 on one holding 0 to 30, channel 8 of 8, and scenes
// 11 and -1 around 0 to 10.
TEST_F(Applier, NumbersTheModelDoesNotHoldChangeNothing) {
  const SceneSet before = set;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(0, 6, 11, 500, 1, 6)));  // 11-band channel
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(0, 0, 31, 500, 1, 6)));
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(0, 0, -1, 500, 1, 6)));
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(0, 8, 0, 500, 1, 6)));
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(11, 0, 0, 500, 1, 6)));
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_EQ_CH, Band(-1, 0, 0, 500, 1, 6)));
  auto mix = std::make_unique<device::MixReply>();
  mix->source = 7;
  mix->ch = 1;
  mix->mix = 0x3F;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_MIX_CH, std::move(mix)));
  auto trim = std::make_unique<device::InputMixTrimReply>();
  trim->source = 4;
  trim->in_ch = 8;
  trim->out_ch_y = 7;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_INPUT_MIX_CH_TRIM, std::move(trim)));
  // The first output so far below 0 that the distance to output 0 overflowed and picked a trim
  // from far outside the reply.
  auto farTrim = std::make_unique<device::InputMixTrimReply>();
  farTrim->source = 4;
  farTrim->in_ch = 1;
  farTrim->out_ch_x = INT32_MIN;
  farTrim->out_ch_y = 7;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_INPUT_MIX_CH_TRIM, std::move(farTrim)));
  auto name = std::make_unique<device::SceneNameReply>();
  // Name indexes count from 0, unlike the scene numbers in band replies, so 10 is already one past
  // the last of the ten names.
  name->index = 10;
  std::memcpy(name->name, "Nowhere", 7);
  Apply(Msg(device::WM_SCENE_VALUE, device::FLASH_SCENE_NAME, std::move(name)));
  Apply(Value(device::WM_KTV_VALUE, 11, 5));
  Apply(Value(device::WM_KTV_VALUE, 0, 5));
  EXPECT_TRUE(set.live == before.live);
  EXPECT_TRUE(set.scenes == before.scenes);
  EXPECT_TRUE(set.sceneName == before.sceneName);
  // A message that is no reply is the contrasting case: the applier turns it down with false and
  // leaves it to others.
  EXPECT_FALSE(applier.Apply(Value(device::WM_CONNECTED, 0, 0)));
}

TEST_F(Applier, SourceCodesMapToTheTableAndUnknownOnesToSource4) {
  // The known codes map to code minus 0x51, for example 0x54 to 3. By that sum 0x50 would give -1
  // and 0x99 would give 72, so both take the fallback 4 instead.
  const std::pair<int, int> cases[] = {{0x51, 0}, {0x53, 2}, {0x54, 3}, {0x56, 5}, {0x57, 6}, {0x50, 4}, {0x99, 4}};
  for (auto [code, source] : cases) {
    // Starting from -1 makes each code prove that it wrote a source. Otherwise the second fallback
    // case would pass on the 4 left by the first.
    set.live.source = -1;
    Apply(Value(device::WM_DSP_VALUE, device::DSP_SOURCE_SWITCH, code));
    EXPECT_EQ(set.live.source, source) << "code 0x" << std::hex << code;
  }
}

TEST_F(Applier, RoutedInputMixedAtNothingIsRaisedTo100) {
  // Each output has a mask of the inputs it takes, with bit n standing for in_ch n. The value 2
  // has bit 1 set, which matches in_ch 1 below, so output 0 is routed and its trim of 0 becomes
  // 100. Output 1 has an empty mask and keeps its 0, and the nonzero 42 for output 2 is taken as
  // sent.
  set.scenes[0].inputs[4][0] = 0b000010;  // output 1 takes input 2
  set.scenes[0].inputs[4][1] = 0;
  auto r = std::make_unique<device::InputMixTrimReply>();
  r->scene = 1;
  r->source = 4;
  r->in_ch = 1;
  r->out_ch_x = 0;
  r->out_ch_y = 7;
  r->trim[0] = 0;
  r->trim[1] = 0;
  r->trim[2] = 42;
  Apply(Msg(device::WM_DSP_VALUE, device::DSP_INPUT_MIX_CH_TRIM, std::move(r)));
  EXPECT_EQ(set.scenes[0].inputMixTrim[4][1][0], 100);
  EXPECT_EQ(set.scenes[0].inputMixTrim[4][1][1], 0);
  EXPECT_EQ(set.scenes[0].inputMixTrim[4][1][2], 42);
}

TEST_F(Applier, LinkLocksOnTheLiveSceneOnlyAndAnUnlockUnlinks) {
  auto link = [](int scene, int value) {
    auto r = std::make_unique<device::LinkReply>();
    r->scene = scene;
    r->link = value;
    return Msg(device::WM_DSP_VALUE, device::DSP_CH_LINK, std::move(r));
  };
  auto lock = [](int scene, int value) {
    auto r = std::make_unique<device::LockReply>();
    r->scene = scene;
    r->lock = value;
    return Msg(device::WM_DSP_VALUE, device::DSP_CH_LOCK, std::move(r));
  };
  Apply(link(3, 1));
  EXPECT_EQ(set.scenes[2].linkMode, 1);
  EXPECT_EQ(set.scenes[2].lockMode, 0) << "a stored scene takes the flag as it is";

  Apply(link(0, 1));
  EXPECT_EQ(set.live.linkMode, 1);
  EXPECT_EQ(set.live.lockMode, 1);
  // Each entry holds the index of the partner output, or -1 for none: 0 pairs with 1, 2 with 3 and
  // 6 with 7, while 4 and 5 stay single. The table has to agree in both directions.
  EXPECT_EQ(set.live.linkOutputs, (std::array<int32_t, 8>{1, 0, 3, 2, -1, -1, 7, 6}));

  Apply(lock(0, 0));
  EXPECT_EQ(set.live.lockMode, 0);
  EXPECT_EQ(set.live.linkMode, 0);
  EXPECT_EQ(set.live.linkOutputs, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(Applier, HandshakePowerOffKtvAndValidMask) {
  auto hs = std::make_unique<device::HandshakeReply>();
  // The applier stores the version without judging it. Version 15.1 is kept here although Connect
  // reports it as too old.
  hs->model = 53;
  hs->mainVersion = 15;
  hs->slaveVersion = 1;
  Apply(Msg(device::WM_MCU_VALUE, device::MCU_HANDSHAKE, std::move(hs)));
  EXPECT_EQ(set.live.model, 53);
  EXPECT_EQ(set.live.mainVersion, 15);
  EXPECT_EQ(set.live.slaveVersion, 1);
  Apply(Value(device::WM_MCU_VALUE, device::MCU_POWER_OFF_TIME, 3000));
  EXPECT_EQ(set.live.powerOffTime, 3000);
  // The message code is used directly as the index into ktvValues, and the value keeps its sign.
  Apply(Value(device::WM_KTV_VALUE, 10, -4));
  EXPECT_EQ(set.live.ktvValues[10], -4);
  auto valid = std::make_unique<device::SceneValidReply>();
  // Bit k-1 stands for scene k, so 0x205, with bits 0, 2 and 9 set, marks scenes 1, 3 and 10. The
  // mask is kept by the applier and read through SceneValidMask.
  valid->valid = 0x205;
  Apply(Msg(device::WM_SCENE_VALUE, device::FLASH_SCENE_VALID, std::move(valid)));
  EXPECT_EQ(applier.SceneValidMask(), 0x205);
  EXPECT_TRUE(dialogs.shown.empty()) << "without a handshake-ok link no mismatch is shown";
}

// Scene names: CP936 bytes from the processor, at most 8 UTF-16 units in the model.
struct NameCase {
  const char* what;
  std::string bytes;
  std::u16string expected;
};

TEST(SceneNames, DeviceBytesBecomeAtMostEightUnits) {
  const NameCase cases[] = {
      {"ascii", "Club", u"Club"},
      {"cp936", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {"sixteen ascii bytes are cut", "ABCDEFGHIJKLMNOP", u"ABCDEFGH"},
      {"a broken pair shows a replacement", std::string("A\x81", 2), u"A\uFFFD"},
      {"stops at the first zero", std::string("Hi\0junk", 7), u"Hi"},
  };
  for (const NameCase& c : cases) {
    auto r = std::make_unique<device::SceneNameReply>();
    r->index = 0;
    // Sixteen bytes fill the name field completely and leave no terminating zero, so the
    // conversion has to stop at the field's end as well as at a zero.
    std::memcpy(r->name, c.bytes.data(), std::min<size_t>(c.bytes.size(), 16));
    SceneSet set;
    ReplyApplier applier(set, nullptr, nullptr);
    applier.Apply(Msg(device::WM_SCENE_VALUE, device::FLASH_SCENE_NAME, std::move(r)));
    EXPECT_EQ(std::u16string(SceneNameText(set.sceneName[0])), c.expected) << c.what;
  }
}

TEST(SceneNames, ModelNamesGoOutAsWholeCharactersWithinSixteenBytes) {
  SceneName name{};
  SetSceneName(name, u"\u4E2D\u6587\u573A\u666FAB");
  // Four double-byte characters and two ASCII letters make 4 * 2 + 2 = 10 bytes. The byte after
  // them is checked to be zero, so a shorter name is ended properly.
  const auto bytes = SceneNameToDevice(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 10), std::string("\xD6\xD0\xCE\xC4\xB3\xA1\xBE\xB0"
                                                                                      "AB"));
  EXPECT_EQ(bytes[10], 0);

  // Nine double-byte characters do not fit 16 bytes: the ninth is left out whole.
  EXPECT_EQ(platform::Utf16ToCp936(u"\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D", 16).size(), 16u);
  // One byte for the A plus seven characters of two bytes gives 15. The eighth would need bytes 16
  // and 17, so it is dropped whole and one byte stays unused.
  EXPECT_EQ(platform::Utf16ToCp936(u"A\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D", 16).size(), 15u);
  // The accented letter has a two-byte code in CP936. The emoji has none, and its two UTF-16 units
  // become one question mark, not two.
  EXPECT_EQ(platform::Utf16ToCp936(u"caf\u00E9\U0001F600", 16), "caf\xA8\xA6?");
  EXPECT_EQ(platform::Cp936ToUtf16(platform::Utf16ToCp936(u"Club \u5385")), u"Club \u5385");
}

}  // namespace
