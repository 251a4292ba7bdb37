// End to end against the virtual processor: every set followed by its query comes back as the
// right message and record, on the live settings and on a stored scene.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimLink.h"
#include "device/DspDevice.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/Clock.h"
#include "platform/MessagePost.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"

using namespace device;
using platform::Message;

namespace {

// Fixture that wires a DspDevice to a virtual processor and gives each of its four window roles a
// message queue of its own, so a test can tell which window a reply was posted to. The members
// depend on their order. The clock scale comes first, so it is in force while the link is built
// and until the link is gone. The queues come next and sl after them, because the references
// processor and link bind to members of sl.
class SimLink : public ::testing::Test {
 protected:
  SimLink() {
    // The body runs once the queues and the link exist. The four handles differ, so a reply routed
    // to the wrong window is missing from the queue the test looks in.
    link->SetMainHwnd(main.Handle());
    link->SetSceneHwnd(scene.Handle());
    link->SetIrcHwnd(irc.Handle());
    link->SetPanelHwnd(panel.Handle());
  }

  // The messages of one kind waiting in q, in order; others are dropped.
  static std::vector<Message> Take(platform::MessageQueue& q, uint32_t id, uintptr_t wParam) {
    // Empties q down to the last waiting message, so a test that needs two kinds from one queue
    // cannot call this twice: the first call has already thrown the second kind away. With no
    // match the vector is empty, which is why callers check its size before indexing.
    std::vector<Message> out;
    Message m;
    while (q.Take(m, 0))
      if (m.id == id && m.wParam == wParam) out.push_back(std::move(m));
    // What comes back is what had been posted by now. A message posted after the loop ended stays
    // in the queue for the next call.
    return out;
  }

  // At 0.01 a wait that goes through the platform clock takes a hundredth of its nominal time, so
  // a timeout of one second costs about ten milliseconds.
  platform::ScopedClockScale fast{0.01};
  platform::MessageQueue main, scene, irc, panel;  // outlive the link that posts to them
  testsupport::SimLink sl;
  std::shared_ptr<sim::VirtualProcessor>& processor = sl.vp;
  std::unique_ptr<DspDevice>& link = sl.link;
};

template <typename T>
const T& Rec(const Message& m) {
  // RecordAs gives null when the message holds a record of another type. A function that returns a
  // reference cannot use ASSERT, so it throws instead, and GoogleTest reports the exception as a
  // failure of the running test. Keep the message alive as long as the returned reference is used.
  const T* r = m.RecordAs<T>();
  if (r == nullptr) throw std::runtime_error("message carries another record");
  return *r;
}

// One row of the table below: a set, the query that reads it back, and what the answer must look
// like. The sub field is the wParam that picks this row's replies out of the main queue. The check
// function runs after the number of messages has been confirmed, so it may index up to messages -
// 1 without a test of its own.
struct RoundTrip {
  const char* name;
  uint8_t sub;
  std::function<void(DspDevice&, uint8_t scene)> set;
  std::function<bool(DspDevice&, uint8_t scene)> get;
  size_t messages;
  std::function<void(const std::vector<Message>&, uint8_t scene)> check;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of RoundTrip. Without it a failure would show the raw bytes of the row instead
// of its name.
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.name;
}

// Values for a channel or band range. Ranges are inclusive at both ends, so an array needs last -
// first + 1 elements: channels 0 to 2 take the three delays, channels 5 to 6 the two trims.
// Shortening an array without narrowing the ranges that use it would make the set read past its
// end.
const float kDelays[] = {2.5f, 0.021f, 14.999f};
const float kTrims[] = {12.0f, 3.7f};
// The pattern 1, 0, 1 makes a shift by one channel visible, since neighbouring values differ.
const uint8_t kBytes[] = {1, 0, 1};
const uint8_t kTypes[] = {7, 13, 22};
const ChannelPair kPairs[] = {{0, 1}, {2, 3}};
const int8_t kInputGains[] = {-6, 3};
const uint16_t kFreqs[] = {250, 4000};
const float kQs[] = {1.41f, 0.7f};
const float kGains[] = {2.3f, -12.5f};
const int8_t kMixTrims[] = {100, 0, 50};
const uint16_t kMasks[] = {0x03, 0x30};

// To add a row, give it a name made of letters, digits or underscores, because the name becomes
// part of the test name. Some queries answer with one message per channel or band, others with a
// single record holding an array. The messages column has to follow that: the three channels of
// Mute give 3, the three of InputMute give 1.
const RoundTrip kRoundTrips[] = {
    {"Filter", DSP_FILTER_GET,
     [](DspDevice& d, uint8_t s) {
       // Two commands on channel 3 that differ in the selector after the channel. Selector 1 must
       // end up in the lp fields and selector 2 in the hp fields. The numbers differ between the
       // two, so a swap of the filters, or of slope and type, fails the check.
       d.Filter_Ctrl(s, 0, 3, 1, 8000, 4, 2, true);
       d.Filter_Ctrl(s, 0, 3, 2, 120, 3, 1, true);
     },
     [](DspDevice& d, uint8_t s) { return d.Get_Filter(s, 0, 3, 3); }, 1,
     [](const std::vector<Message>& m, uint8_t s) {
       // A single record carries both filters of the channel, so the second command must not have
       // disturbed what the first one stored.
       const auto& f = Rec<FilterReply>(m[0]);
       EXPECT_EQ(f.scene, s);
       EXPECT_EQ(f.ch, 3);
       EXPECT_EQ(f.hp_type, 1);
       EXPECT_EQ(f.hp_freq, 120);
       EXPECT_EQ(f.hp_slope, 3);
       EXPECT_EQ(f.lp_type, 2);
       EXPECT_EQ(f.lp_freq, 8000);
       EXPECT_EQ(f.lp_slope, 4);
     }},
    {"EqBands", DSP_EQ_CH,
     [](DspDevice& d, uint8_t s) {
       // Neighbouring bands with gains of opposite sign. Band 4 gets a Q of 1.41 and band 5 gets
       // 1.4, and both must read back as 1.4.
       d.EQ_Ctrl(s, 0, 2, 4, 1000, 1.41f, -3.5f, true);
       d.EQ_Ctrl(s, 0, 2, 5, 1250, 1.4f, 2.3f, true);
     },
     [](DspDevice& d, uint8_t s) { return d.Get_EQ(s, 0, 2, 4, 5); }, 2,
     [](const std::vector<Message>& m, uint8_t s) {
       // Messages arrive in band order, so m[0] is band 4 and m[1] is band 5.
       const auto& a = Rec<EqBandReply>(m[0]);
       EXPECT_EQ(a.scene, s);
       EXPECT_EQ(a.ch, 2);
       EXPECT_EQ(a.band, 4);
       EXPECT_EQ(a.freq, 1000);
       EXPECT_FLOAT_EQ(a.Q, 1.4f);  // the command carries the tenths digit only
       EXPECT_FLOAT_EQ(a.Gain, -3.5f);
       const auto& b = Rec<EqBandReply>(m[1]);
       EXPECT_EQ(b.band, 5);
       EXPECT_EQ(b.freq, 1250);
       EXPECT_FLOAT_EQ(b.Q, 1.4f);
       EXPECT_FLOAT_EQ(b.Gain, 2.3f);
     }},
    {"Delay", DSP_DELAY_CH, [](DspDevice& d, uint8_t s) { d.Delay_Ctrl(s, 0, 0, 2, kDelays, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Delay(s, 0, 0, 2); }, 3,
     [](const std::vector<Message>& m, uint8_t s) {
       for (int i = 0; i < 3; ++i) {
         EXPECT_EQ(Rec<DelayReply>(m[i]).scene, s);
         EXPECT_EQ(Rec<DelayReply>(m[i]).ch, i);
         // The values need three decimals: 0.021 and 14.999 must return unchanged within float
         // tolerance, unlike Q and trim, which lose digits on the way.
         EXPECT_FLOAT_EQ(Rec<DelayReply>(m[i]).delay, kDelays[i]);
       }
     }},
    // The processor takes a level as a positive attenuation and reports it as a negative level.
    {"Trim", DSP_TRIM_CH, [](DspDevice& d, uint8_t s) { d.Trim_Ctrl(s, 0, 5, 6, kTrims, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Trim(s, 0, 5, 6); }, 2,
     [](const std::vector<Message>& m, uint8_t) {
       // Besides the change of sign, the fraction is dropped and not rounded: 12.0 returns as
       // -12.0, and 3.7 returns as -3.0, where rounding would give -4.0.
       EXPECT_EQ(Rec<TrimReply>(m[0]).ch, 5);
       EXPECT_FLOAT_EQ(Rec<TrimReply>(m[0]).trim, -12.0f);
       EXPECT_FLOAT_EQ(Rec<TrimReply>(m[1]).trim, -3.0f);
     }},
    {"Mute", DSP_MUTE_CH, [](DspDevice& d, uint8_t s) { d.Mute_Ch_Ctrl(s, 0, 0, 2, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Mute_Ch(s, 0, 0, 2); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec<ChannelValueReply>(m[i]).value, kBytes[i]);
     }},
    {"Phase", DSP_PHASE_CH, [](DspDevice& d, uint8_t s) { d.Phase_Ctrl(s, 0, 5, 7, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Phase(s, 0, 5, 7); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 3; ++i) {
         // The range starts at channel 5, so the reply must carry the absolute channel number and
         // not the position within the range.
         EXPECT_EQ(Rec<PhaseReply>(m[i]).ch, 5 + i);
         EXPECT_EQ(Rec<PhaseReply>(m[i]).phase, kBytes[i]);
       }
     }},
    {"SpeakerType", DSP_CH_TYPE, [](DspDevice& d, uint8_t s) { d.CH_Type_Ctrl(s, 0, 1, 3, kTypes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_CH_Type(s, 0, 1, 3); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec<ChannelValueReply>(m[i]).value, kTypes[i]);
     }},
    {"Solo", DSP_CH_SOLO, [](DspDevice& d, uint8_t s) { d.Solo_Ctrl(s, 0, 0, 2, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Ch_Solo(s, 0, 0, 2); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec<ChannelValueReply>(m[i]).value, kBytes[i]);
     }},
    {"PeqBypass", DSP_EQ_BYPASS, [](DspDevice& d, uint8_t s) { d.PEQ_Bypass_Ctrl(s, 0, 3, 5, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_PEQ_Bypass(s, 0, 3, 5); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec<ChannelValueReply>(m[i]).value, kBytes[i]);
     }},
    {"Link", DSP_CH_LINK, [](DspDevice& d, uint8_t s) { d.CH_Link_Ctrl(s, 1, kPairs, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_CH_Link(s); }, 1,
     [](const std::vector<Message>& m, uint8_t s) {
       EXPECT_EQ(Rec<LinkReply>(m[0]).scene, s);
       EXPECT_EQ(Rec<LinkReply>(m[0]).link, 1);
     }},
    {"TrimLink", DSP_CH_TRIM_LINK, [](DspDevice& d, uint8_t s) { d.CH_Trim_Link_Ctrl(s, 1, kPairs, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_CH_Trim_Link(s); }, 1,
     [](const std::vector<Message>& m, uint8_t) { EXPECT_EQ(Rec<LinkReply>(m[0]).link, 1); }},
    {"DelayLink", DSP_CH_DELAY_LINK, [](DspDevice& d, uint8_t s) { d.CH_Delay_Link_Ctrl(s, 1, kPairs, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_CH_Delay_Link(s); }, 1,
     [](const std::vector<Message>& m, uint8_t) { EXPECT_EQ(Rec<LinkReply>(m[0]).link, 1); }},
    {"Lock", DSP_CH_LOCK, [](DspDevice& d, uint8_t s) { d.CH_Lock_Ctrl(s, 1, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_CH_Lock(s); }, 1,
     [](const std::vector<Message>& m, uint8_t s) {
       EXPECT_EQ(Rec<LockReply>(m[0]).scene, s);
       EXPECT_EQ(Rec<LockReply>(m[0]).lock, 1);
     }},
    {"HpfQMode", DSP_HPF_Q_FACT_MODE, [](DspDevice& d, uint8_t s) { d.HPF_Q_Fact_Ctrl(s, 0, 0, 2, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_HPF_Q_Fact_Mode(s, 0, 0, 2); }, 1,
     [](const std::vector<Message>& m, uint8_t) {
       // One record covers the channels in an array, so three queried channels still give one
       // message.
       const auto& q = Rec<QFactModeReply>(m[0]);
       for (int i = 0; i < 3; ++i) EXPECT_EQ(q.q_fact_mode[i], kBytes[i]);
     }},
    {"LpfQMode", DSP_LPF_Q_FACT_MODE, [](DspDevice& d, uint8_t s) { d.LPF_Q_Fact_Ctrl(s, 0, 5, 7, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_LPF_Q_Fact_Mode(s, 0, 5, 7); }, 1,
     [](const std::vector<Message>& m, uint8_t) {
       const auto& q = Rec<QFactModeReply>(m[0]);
       // The array is indexed by absolute channel: a query for channels 5 to 7 fills slots 5, 6
       // and 7, not 0, 1 and 2.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(q.q_fact_mode[5 + i], kBytes[i]);
     }},
    {"InputTrim", DSP_INPUT_TRIM_CH, [](DspDevice& d, uint8_t s) { d.Input_Trim_Ctrl(s, 0, 0, 1, kInputGains, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Input_Trim(s, 0, 0, 1); }, 1,
     [](const std::vector<Message>& m, uint8_t) {
       const auto& r = Rec<InputValuesReply>(m[0]);
       // A negative and a positive gain together show that the sign survives the trip.
       EXPECT_EQ(r.values[0], -6);
       EXPECT_EQ(r.values[1], 3);
     }},
    {"InputMute", DSP_INPUT_CH_MUTE, [](DspDevice& d, uint8_t s) { d.Mute_Input_Ch_Ctrl(s, 0, 3, 5, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Mute_Input_Ch(s, 0, 3, 5); }, 1,
     [](const std::vector<Message>& m, uint8_t) {
       const auto& r = Rec<InputValuesReply>(m[0]);
       // Indexed by absolute channel like the Q modes, so channels 3 to 5 are read from slots 3 to
       // 5.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(r.values[3 + i], kBytes[i]);
     }},
    {"InputPhase", INPUT_CH_PHASE, [](DspDevice& d, uint8_t s) { d.Input_Phase_Ctrl(s, 0, 0, 2, kBytes, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Phase_Input_Ch(s, 0, 0, 2); }, 3,
     [](const std::vector<Message>& m, uint8_t) {
       // Unlike input mute, input phase answers with one message per channel.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(Rec<PhaseReply>(m[i]).phase, kBytes[i]);
     }},
    {"InputEq", DSP_INPUT_EQ_CH,
     [](DspDevice& d, uint8_t s) { d.Input_EQ_Ctrl(s, 0, 1, 2, 3, kFreqs, kQs, kGains, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Input_EQ(s, 0, 1, 2, 3); }, 2,
     [](const std::vector<Message>& m, uint8_t) {
       // The arrays are indexed from the first band of the range, so element 0 belongs to band 2
       // and element 1 to band 3, both on channel 1.
       for (int i = 0; i < 2; ++i) {
         const auto& b = Rec<EqBandReply>(m[i]);
         EXPECT_EQ(b.ch, 1);
         EXPECT_EQ(b.band, 2 + i);
         EXPECT_EQ(b.freq, kFreqs[i]);
         EXPECT_FLOAT_EQ(b.Gain, kGains[i]);
       }
       EXPECT_FLOAT_EQ(Rec<EqBandReply>(m[0]).Q, 1.4f);
       EXPECT_FLOAT_EQ(Rec<EqBandReply>(m[1]).Q, 0.7f);
     }},
    {"InputMixTrim", DSP_INPUT_MIX_CH_TRIM,
     [](DspDevice& d, uint8_t s) { d.Input_Mix_Trim_Ctrl(s, 0, 2, 4, 6, kMixTrims, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Input_Mix_CH_Trim(s, 0, 2, 4, 6); }, 1,
     [](const std::vector<Message>& m, uint8_t) {
       const auto& r = Rec<InputMixTrimReply>(m[0]);
       EXPECT_EQ(r.in_ch, 2);
       // Here the array starts at the first queried channel: the query covers 4 to 6, and trim[0]
       // holds the value for 4. This differs from the Q mode and input mute records, which use
       // absolute slots.
       for (int i = 0; i < 3; ++i) EXPECT_EQ(r.trim[i], kMixTrims[i]);
     }},
    {"Mix", DSP_MIX_CH, [](DspDevice& d, uint8_t s) { d.Mix_Ch_Ctrl(s, 2, 0, 1, kMasks, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Mix_Ch(s, 2, 0, 1); }, 2,
     [](const std::vector<Message>& m, uint8_t) {
       for (int i = 0; i < 2; ++i) {
         EXPECT_EQ(Rec<MixReply>(m[i]).source, 2);
         // The two masks have no bit in common, so swapped channels cannot pass.
         EXPECT_EQ(Rec<MixReply>(m[i]).mix, kMasks[i]);
       }
     }},
    {"MixType", MIX_TYPE, [](DspDevice& d, uint8_t s) { d.Mix_Type_Ctrl(s, 1, 2, true); },
     [](DspDevice& d, uint8_t s) { return d.Get_Mix_Type(s, 1); }, 1,
     [](const std::vector<Message>& m, uint8_t) { EXPECT_EQ(Rec<MixTypeReply>(m[0]).mix_type, 2); }},
};

// Joins the fixture with a parameter made of a table row and a scene number. Every combination
// builds a fixture of its own, so no setting carries over from one row to the next.
class SceneRoundTrips : public SimLink, public ::testing::WithParamInterface<std::tuple<RoundTrip, int>> {};

TEST_P(SceneRoundTrips, QueryReturnsWhatWasSet) {
  const auto& [c, sceneNo] = GetParam();
  const auto s = static_cast<uint8_t>(sceneNo);
  // The set returns nothing, so whether it took effect shows only in the query that follows.
  c.set(*link, s);
  ASSERT_TRUE(c.get(*link, s));
  const auto msgs = Take(main, WM_DSP_VALUE, c.sub);
  // This has to be an ASSERT. The check function indexes msgs directly, and going on with too few
  // messages would read past the end of the vector.
  ASSERT_EQ(msgs.size(), c.messages);
  c.check(msgs, s);
}

// Crosses every row with scene 0, the live settings, and scene 3, a stored one. The name generator
// turns the pair into a suffix: Filter with 0 becomes Filter_Live, and Filter with 3 becomes
// Filter_StoredScene. Suffixes must be unique, so two rows may not share a name.
INSTANTIATE_TEST_SUITE_P(Sim, SceneRoundTrips,
                         ::testing::Combine(::testing::ValuesIn(kRoundTrips), ::testing::Values(0, 3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 0 ? "_Live" : "_StoredScene");
                         });

TEST_F(SimLink, EqQueryOfFiveBandsOnChannelSevenYieldsFiveRecords) {
  // Nothing is set beforehand, so this checks the numbering and not the values. Bands 0 to 4
  // inclusive make 4 - 0 + 1 = 5 messages, in ascending order.
  ASSERT_TRUE(link->Get_EQ(0, 0, 7, 0, 4));
  const auto msgs = Take(main, WM_DSP_VALUE, DSP_EQ_CH);
  ASSERT_EQ(msgs.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Rec<EqBandReply>(msgs[i]).ch, 7);
    EXPECT_EQ(Rec<EqBandReply>(msgs[i]).band, i);
  }
}

TEST_F(SimLink, UnitSettingsRoundTrip) {
  // Like RoundTrip, but for settings that belong to no scene and come back as a plain number in
  // lParam instead of a record. The message id is a column of its own because the replies are
  // spread over the DSP, MCU and KTV messages.
  struct Case {
    const char* name;
    uint32_t id;
    uint8_t sub;
    std::function<void(DspDevice&)> set;
    std::function<bool(DspDevice&)> get;
    intptr_t value;
  };
  // The values are picked to expose conversion errors. 0x0102, 300 and 3000 do not fit in one
  // byte, and 0x0102 with its bytes swapped would read 0x0201. The negative ones must be
  // sign-extended to the width of lParam: -40 taken as an unsigned byte would arrive as 216.
  const Case cases[] = {
      {"source", WM_DSP_VALUE, DSP_SOURCE_SWITCH, [](DspDevice& d) { d.Source_Switch_Ctrl(3, true); },
       [](DspDevice& d) { return d.Get_Source(); }, 3},
      {"mute", WM_DSP_VALUE, DSP_MUTE, [](DspDevice& d) { d.Mute_Ctrl(1, true); },
       [](DspDevice& d) { return d.Get_Mute(); }, 1},
      {"remote", WM_DSP_VALUE, DSP_REMOTE_CH_SEL, [](DspDevice& d) { d.Sel_Remote_CH_Ctrl(0x0102, true); },
       [](DspDevice& d) { return d.Get_Sel_Remote_CH(); }, 0x0102},
      {"preset", WM_DSP_VALUE, DSP_FAC_PRESET, [](DspDevice& d) { d.Factory_Preset_Ctrl(2); },
       [](DspDevice& d) { return d.Get_Factory_Preset(); }, 2},
      {"setup", WM_DSP_VALUE, DSP_SETUP_MODE, [](DspDevice& d) { d.Setup_Mode_Ctrl(1); },
       [](DspDevice& d) { return d.Get_Setup_Mode(); }, 1},
      {"threshold", WM_DSP_VALUE, DSP_INPUT_THRESHOLD, [](DspDevice& d) { d.Input_Ch_Threshold_Ctrl(-40, true); },
       [](DspDevice& d) { return d.Get_Input_Threshold(0, 0, true); }, -40},
      {"power off", WM_MCU_VALUE, MCU_POWER_OFF_TIME, [](DspDevice& d) { d.Set_Power_Off_Time(3000, true); },
       [](DspDevice& d) { return d.Get_Delay_Power_Off_Time(); }, 3000},
      {"ktv mic", WM_KTV_VALUE, KTV_MIC_VOL, [](DspDevice& d) { d.KTV_Mic_Vol_Ctrl(20, true); },
       [](DspDevice& d) { return d.Get_KTV_Mic_Vol(); }, 20},
      {"ktv echo delay", WM_KTV_VALUE, KTV_ECHO_DELAY, [](DspDevice& d) { d.KTV_Echo_Delay_Ctrl(300, true); },
       [](DspDevice& d) { return d.Get_KTV_Echo_Delay(); }, 300},
      {"ktv reverb", WM_KTV_VALUE, KTV_REVERB_TIME, [](DspDevice& d) { d.KTV_Reverb_Time_Ctrl(9, true); },
       [](DspDevice& d) { return d.Get_KTV_Reverb_Time(); }, 9},
      {"ktv bass", WM_KTV_VALUE, KTV_BASS_GAIN, [](DspDevice& d) { d.KTV_Bass_Gain_Ctrl(-6, true); },
       [](DspDevice& d) { return d.Get_KTV_Low_Freq_Gain(); }, -6},
      {"ktv treble", WM_KTV_VALUE, KTV_TREBLE_GAIN, [](DspDevice& d) { d.KTV_Treble_Gain_Ctrl(-2, true); },
       [](DspDevice& d) { return d.Get_KTV_Treble_Gain(); }, -2},
  };
  // The rows share one link, so settings pile up from row to row. An ASSERT ends the whole test at
  // the first bad row, and the streamed name tells which one it was.
  for (const Case& c : cases) {
    c.set(*link);
    ASSERT_TRUE(c.get(*link)) << c.name;
    // Also empties the main queue, so the next row does not find messages left by this one.
    const auto msgs = Take(main, c.id, c.sub);
    ASSERT_EQ(msgs.size(), 1u) << c.name;
    EXPECT_EQ(msgs[0].lParam, c.value) << c.name;
  }
}

TEST_F(SimLink, SpeakerConfigAndVolumesComeBackAsRecordsAndValues) {
  link->Speaker_Config_Ctrl(2, true);
  ASSERT_TRUE(link->Get_Speaker_Config());
  auto msgs = Take(main, WM_DSP_VALUE, DSP_SPK_CH_CONFIG);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Rec<SpeakerConfigReply>(msgs[0]).spk_cfg, 2);

  // The tuning model sends 6 minus the shown master volume; the processor reports the shown value.
  link->Main_Volume_Ctrl(11, true);
  ASSERT_TRUE(link->Get_Main_Volume());
  msgs = Take(main, WM_DSP_VALUE, DSP_VOLUME);
  ASSERT_EQ(msgs.size(), 1u);
  // The argument 11 stands for 6 - (-5), so the shown volume that comes back is 6 - 11 = -5.
  EXPECT_EQ(msgs[0].lParam, -5);
}

TEST_F(SimLink, HandshakeVersionsAndPassword) {
  link->PC_Connect(1);
  ASSERT_TRUE(link->Hand_Connect());
  auto msgs = Take(main, WM_MCU_VALUE, MCU_HANDSHAKE);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Rec<HandshakeReply>(msgs[0]).model, 53);
  // The model is handed on in two ways by the same handshake: in the posted record and through the
  // link's own getter. Both must agree.
  EXPECT_EQ(link->GetModel(), 53);
  EXPECT_TRUE(link->IsHandshakeOk());

  ASSERT_TRUE(link->Get_Flash_Version());
  msgs = Take(main, WM_MCU_VALUE, MCU_GET_DSPFLASH_VER);
  ASSERT_EQ(msgs.size(), 1u);
  // The expected versions are read from the processor instead of being written out here, so
  // changing its configuration does not break the test.
  const auto cfg = processor->Config();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rec<FlashVersionReply>(msgs[0]).version[i], cfg.flashVersion[i]);
  ASSERT_TRUE(link->Get_Bootloader_Version());
  // The bootloader version is checked through the link's getter, not through a message.
  EXPECT_EQ(link->GetBootloaderVersion(), cfg.bootLoaderVersion);

  link->SetPWD("1234", 4, "car", 3);
  ASSERT_TRUE(link->Get_PWD());
  msgs = Take(main, WM_MCU_VALUE, MCU_PASSWORD);
  ASSERT_EQ(msgs.size(), 1u);
  const auto& p = Rec<PasswordReply>(msgs[0]);
  // Built from the length in the reply, so the comparison does not rely on a terminating zero and
  // also catches a wrong length.
  EXPECT_EQ(std::string(p.password, static_cast<size_t>(p.len)), "1234");
  EXPECT_EQ(std::string(p.remark, static_cast<size_t>(p.remark_len)), "car");

  // An abnormal status is still an answer. Hand_Connect therefore returns true, while the link
  // posts WM_DEVICE_ABNORMAL and takes back the handshake state that was true a few steps earlier.
  processor->SetHandshakeStatus(0xF0);
  ASSERT_TRUE(link->Hand_Connect());
  EXPECT_EQ(Take(main, WM_DEVICE_ABNORMAL, 0).size(), 1u);
  EXPECT_FALSE(link->IsHandshakeOk());
}

TEST_F(SimLink, ScenesAreNamedSavedListedAndDeleted) {
  // Calls take scene numbers that start at 1, while replies count from 0: scene 4 comes back as
  // index 3 and as bit 3 of the valid mask.
  ASSERT_TRUE(link->Get_Scene_Name(4));
  auto msgs = Take(main, WM_SCENE_VALUE, FLASH_SCENE_NAME);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Rec<SceneNameReply>(msgs[0]).index, 3);
  EXPECT_EQ(std::string(Rec<SceneNameReply>(msgs[0]).name, 16), std::string(16, '\0')) << "an erased slot has no name";

  const uint8_t club[] = {'C', 'l', 'u', 'b'};
  link->SetSceneName(4, club, 4);
  link->SaveScene(4, 1);
  // This goes to the scene window, and wParam holds the scene number as the caller gave it, not a
  // sub-command.
  const auto saved = Take(scene, WM_SCENE_VALUE, 4);
  EXPECT_EQ(saved.size(), 1u);
  ASSERT_TRUE(link->Get_Scene_Name(4));
  msgs = Take(main, WM_SCENE_VALUE, FLASH_SCENE_NAME);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(std::string(Rec<SceneNameReply>(msgs[0]).name, 4), "Club");

  ASSERT_TRUE(link->Get_Scene_Valid());
  msgs = Take(main, WM_SCENE_VALUE, FLASH_SCENE_VALID);
  ASSERT_EQ(msgs.size(), 1u);
  // Scene 4 is bit 3, value 8. Masking leaves the state of the other scenes out of the comparison.
  EXPECT_EQ(Rec<SceneValidReply>(msgs[0]).valid & (1 << 3), 1 << 3);

  ASSERT_TRUE(link->GetCurrentScene());
  EXPECT_EQ(Take(main, WM_SCENE_VALUE, FLASH_CURRENT_SCENE).size(), 1u);

  link->DeleteScene(4);
  EXPECT_EQ(Take(scene, WM_SCENE_DELETED, 4).size(), 1u);
  // Asks again after the delete, so the cleared bit comes from a new answer and not from the
  // earlier record.
  ASSERT_TRUE(link->Get_Scene_Valid());
  msgs = Take(main, WM_SCENE_VALUE, FLASH_SCENE_VALID);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(Rec<SceneValidReply>(msgs[0]).valid & (1 << 3), 0);
}

TEST_F(SimLink, InputNoiseReachesThePanel) {
  // The reply must land in the panel queue; the other queues are not looked at.
  ASSERT_TRUE(link->Get_Input_Noise(0, 1, true));
  const auto msgs = Take(panel, WM_DSP_VALUE, INPUT_NOISE);
  ASSERT_EQ(msgs.size(), 1u);
  const auto& n = Rec<InputNoiseReply>(msgs[0]);
  const auto unit = processor->State().unit;
  // The level is kept in two parts: whole units raised by 100, and tenths. Parts 40 and 5, for
  // example, mean (40 - 100) + 0.5 = -59.5.
  EXPECT_FLOAT_EQ(n.noise[0], (unit.noise[0][0] - 100) + unit.noise[0][1] / 10.0f);
  EXPECT_FLOAT_EQ(n.noise[1], (unit.noise[1][0] - 100) + unit.noise[1][1] / 10.0f);
}

TEST_F(SimLink, CalibrationRunReportsItsStepsAndDeliversResults) {
  link->IRC_Ctrl(1, 0x00FF, 0, true);
  bool done = false;
  // Polls until the run reports that it is done. The limit of 200 turns a run that never finishes
  // into a failure at the ASSERT after the loop instead of a hang.
  for (int i = 0; i < 200 && !done; ++i) {
    ASSERT_TRUE(link->IRC_Get());
    Message m;
    // A poll must have posted a message by the time IRC_Get returns. Its wParam is the step
    // reached: codes above IRC_RET_TEST_EXIT are not steps, and a failed step ends the test at
    // once.
    ASSERT_TRUE(irc.Take(m, 0));
    EXPECT_EQ(m.id, WM_IRC_VALUE);
    ASSERT_LE(m.wParam, IRC_RET_TEST_EXIT);
    ASSERT_NE(m.wParam, IRC_RET_TEST_FAIL);
    done = m.wParam == IRC_RET_TEST_DONE;
  }
  ASSERT_TRUE(done);
  // Progress belongs to the calibration window, so nothing may have leaked into the main queue.
  EXPECT_EQ(main.Size(), 0u);

  ASSERT_TRUE(link->IRC_Get_EQ(3, 0, 5));
  const auto eq = Take(irc, WM_IRC_VALUE, DSP_IRC_EQ);
  // Inclusive ranges again: bands 0 to 5 give 6 messages, channels 0 to 7 below give 8, and
  // spectrum points 0 to 8 give 9.
  ASSERT_EQ(eq.size(), 6u);
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(Rec<IrcEqReply>(eq[b]).ch, 3);
    EXPECT_EQ(Rec<IrcEqReply>(eq[b]).band, b);
  }
  ASSERT_TRUE(link->IRC_Get_Distance(0, 7));
  EXPECT_EQ(Take(irc, WM_IRC_VALUE, DSP_IRC_DISTANCE).size(), 8u);
  ASSERT_TRUE(link->IRC_Get_Spectrum(3, 0, 8));
  EXPECT_EQ(Take(irc, WM_IRC_VALUE, DSP_IRC_SPECTRUM).size(), 9u);
}

}  // namespace

// Queued commands that end refused, unanswered or unsent are counted, so that whoever queued a
// batch learns afterwards that it did not all arrive; answered ones are not.
TEST_F(SimLink, QueuedCommandsThatFailAreCounted) {
  link->EnableCmdQueue();
  // A single value, because the trim below covers channels 2 to 2.
  const float gain[1] = {-3.0f};
  struct Case {
    const char* what;
    std::function<void(sim::VirtualProcessor&)> fault;
    uint64_t failed;
  };
  const Case cases[] = {
      {"answered", [](sim::VirtualProcessor&) {}, 0},
      {"refused", [](sim::VirtualProcessor& p) { p.RefuseNextSets(CMD_DSP, DSP_TRIM_CH, 1); }, 1},
      {"not answered", [](sim::VirtualProcessor& p) { p.DropNextReplies(1); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Waits for the queue to drain before the counter is read, so a late failure from the previous
    // row cannot be charged to this one.
    ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::milliseconds(5000)));
    const uint64_t before = link->QueuedFailures();
    // The fault is armed while the queue is idle, so the trim queued next is the command it hits.
    c.fault(*processor);
    link->Trim_Ctrl(0, 0, 2, 2, gain, false);
    // The command is finished in the background, so its outcome is in the counter only once the
    // queue is idle again.
    ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::milliseconds(5000)));
    // The difference is compared because the counter carries on across rows. A single refusal or a
    // single lost reply is enough to count one failure.
    EXPECT_EQ(link->QueuedFailures() - before, c.failed);
  }
}
