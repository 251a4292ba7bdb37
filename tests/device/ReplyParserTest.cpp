// Reply decoding: every frame goes through the link's read path (assembler, dispatch by group,
// parser) and is checked by the message and record it posts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "CatalogueFixture.h"
#include "LogCapture.h"
#include "device/DspReplyTable.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"

using namespace device;
using namespace testsupport;
using platform::Message;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the typed record that a message carries. A missing or different record throws, which gtest
// reports as a failure of the running test, instead of a null pointer being dereferenced. The
// reference leads into the record held by the message, so it must not be used after the vector
// that came from Drain is reassigned or destroyed.
template <typename T>
const T& RecordOf(const Message& m) {
  const T* rec = m.RecordAs<T>();
  if (rec == nullptr) throw std::runtime_error("message carries another record");
  return *rec;
}

// --- plain values ---

struct ValueCase {
  uint8_t group, sub;
  Bytes data;
  uint32_t id;
  // The expected lParam. It is signed because some one-byte replies stand for negative levels or
  // gains.
  intptr_t value;
};

class ValueReplies : public CatalogueFixture, public ::testing::WithParamInterface<ValueCase> {};

// Plain values travel in the message itself: the sub-command in wParam, the decoded number in
// lParam and no record. A receiver therefore has to know from the sub-command whether to look at
// lParam or at a record.
TEST_P(ValueReplies, PostTheDecodedValueWithTheSubCommand) {
  const ValueCase& c = GetParam();
  Feed(c.group, c.sub, OP_DATA, c.data);
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, c.id);
  EXPECT_EQ(msgs[0].wParam, c.sub);
  EXPECT_EQ(msgs[0].lParam, c.value);
  EXPECT_EQ(msgs[0].record, nullptr);
}

// The rows pin the width and sign of each value. Volumes, the input threshold and the tone gains
// are signed bytes: 0xF6 is 246 - 256 = -10. The preset and the voice changer are unsigned, so
// 0xF0 stays 240 and 0x80 stays 128. Two-byte values have the high byte first: 0x0B, 0xB8 is 11 *
// 256 + 184 = 3000.
INSTANTIATE_TEST_SUITE_P(Values, ValueReplies,
                         ::testing::Values(ValueCase{CMD_DSP, DSP_SOURCE_SWITCH, {3}, WM_DSP_VALUE, 3},
                                           ValueCase{CMD_DSP, DSP_VOLUME, {0xF6}, WM_DSP_VALUE, -10},
                                           ValueCase{CMD_DSP, DSP_SUBWOOFER_VOLUME, {0x85}, WM_DSP_VALUE, -123},
                                           ValueCase{CMD_DSP, DSP_MUTE, {1}, WM_DSP_VALUE, 1},
                                           ValueCase{CMD_DSP, DSP_INPUT_THRESHOLD, {0xD8}, WM_DSP_VALUE, -40},
                                           ValueCase{CMD_DSP, DSP_REMOTE_CH_SEL, {0x01, 0x02}, WM_DSP_VALUE, 258},
                                           ValueCase{CMD_DSP, DSP_FAC_PRESET, {0xF0}, WM_DSP_VALUE, 240},
                                           ValueCase{CMD_DSP, DSP_SETUP_MODE, {2}, WM_DSP_VALUE, 2},
                                           ValueCase{CMD_MCU, MCU_POWER_OFF_TIME, {0x0B, 0xB8}, WM_MCU_VALUE, 3000},
                                           ValueCase{CMD_FLASH, FLASH_CURRENT_SCENE, {3}, WM_SCENE_VALUE, 3},
                                           ValueCase{CMD_KTV, KTV_MIC_VOL, {20, 0, 0}, WM_KTV_VALUE, 20},
                                           ValueCase{CMD_KTV, KTV_ECHO_DELAY, {0x01, 0x2C}, WM_KTV_VALUE, 300},
                                           ValueCase{CMD_KTV, KTV_VOICE_CHANGER, {0x80}, WM_KTV_VALUE, 128},
                                           ValueCase{CMD_KTV, KTV_BASS_GAIN, {0xFE}, WM_KTV_VALUE, -2},
                                           ValueCase{CMD_KTV, KTV_TREBLE_GAIN, {0x05}, WM_KTV_VALUE, 5}));

// --- per-channel and per-band records ---

TEST_F(CatalogueFixture, EqReplyYieldsOneRecordPerBandWithQInHundredths) {
  // The header is scene 1, source 0, channel 2 and bands 3 to 5, followed by six bytes for each
  // band. In the first, 0x03E8 is 1000 Hz, 1 and 41 give Q 1 + 41/100 = 1.41, and 21 and 5 give 21
  // + 5/10 - 18 = 3.5 dB.
  Feed(CMD_DSP, DSP_EQ_CH, OP_DATA,
       {1, 0, 2, 3, 5, 0x03, 0xE8, 1, 41, 21, 5, 0x00, 0x64, 0, 70, 0, 0, 0x4E, 0x20, 9, 99, 36, 0});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 3u);
  struct Want {
    int band, freq;
    float q, gain;
  };
  // The second and third bands sit at the two ends of the gain scale: 0 - 18 = -18 dB and 36 - 18
  // = 18 dB.
  const Want want[] = {{3, 1000, 1.41f, 3.5f}, {4, 100, 0.7f, -18.0f}, {5, 20000, 9.99f, 18.0f}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(msgs[i].id, WM_DSP_VALUE);
    EXPECT_EQ(msgs[i].wParam, DSP_EQ_CH);
    const auto& r = RecordOf<EqBandReply>(msgs[i]);
    EXPECT_EQ(r.scene, 1);
    EXPECT_EQ(r.ch, 2);
    EXPECT_EQ(r.band, want[i].band);
    EXPECT_EQ(r.freq, want[i].freq);
    EXPECT_FLOAT_EQ(r.Q, want[i].q);
    EXPECT_FLOAT_EQ(r.Gain, want[i].gain);
  }
}

// These layouts share a header of scene, source, first channel and last channel, both ends
// included, and then hold one fixed-size item per channel. A filter item takes eight bytes: type,
// two-byte frequency and slope for the high-pass, then the same for the low-pass. Items of the
// wrong size would shift every later channel, which is why channel 7 is checked too.
TEST_F(CatalogueFixture, ChannelRangeRepliesYieldOneRecordPerChannel) {
  Feed(CMD_DSP, DSP_FILTER_GET, OP_DATA,
       {0, 0, 6, 7, 1, 0x00, 0x50, 4, 2, 0x4E, 0x20, 3, 0, 0x00, 0x14, 2, 0, 0x1F, 0x40, 8});
  // A delay is a whole part and a two-byte count of thousandths: 2 and 0x01F4 give 2 + 500/1000 =
  // 2.5.
  Feed(CMD_DSP, DSP_DELAY_CH, OP_DATA, {0, 0, 2, 3, 2, 0x01, 0xF4, 14, 0x03, 0xE7});
  // With the default profile a trim is one signed byte, so 0xF4 is 244 - 256 = -12.
  Feed(CMD_DSP, DSP_TRIM_CH, OP_DATA, {2, 0, 0, 1, 0xF4, 0x03});
  Feed(CMD_DSP, DSP_MUTE_CH, OP_DATA, {0, 0, 7, 7, 1});
  Feed(CMD_DSP, DSP_PHASE_CH, OP_DATA, {0, 0, 4, 4, 1});
  Feed(CMD_DSP, DSP_MIX_CH, OP_DATA, {0, 0, 0, 1, 0x03, 0x30});
  const auto msgs = Drain(main);
  // Messages keep the order of the frames and, within a frame, of the channels; the fixed indexes
  // below rely on that: 0-1 filter, 2-3 delay, 4-5 trim, 6 mute, 7 phase, 8-9 mix.
  ASSERT_EQ(msgs.size(), 2u + 2 + 2 + 1 + 1 + 2);

  const auto& f6 = RecordOf<FilterReply>(msgs[0]);
  EXPECT_EQ(f6.ch, 6);
  EXPECT_EQ(f6.hp_type, 1);
  EXPECT_EQ(f6.hp_freq, 80);
  EXPECT_EQ(f6.hp_slope, 4);
  EXPECT_EQ(f6.lp_type, 2);
  EXPECT_EQ(f6.lp_freq, 20000);
  EXPECT_EQ(f6.lp_slope, 3);
  const auto& f7 = RecordOf<FilterReply>(msgs[1]);
  EXPECT_EQ(f7.ch, 7);
  EXPECT_EQ(f7.hp_freq, 20);
  EXPECT_EQ(f7.lp_freq, 8000);
  EXPECT_EQ(f7.lp_slope, 8);

  EXPECT_EQ(RecordOf<DelayReply>(msgs[2]).ch, 2);
  EXPECT_FLOAT_EQ(RecordOf<DelayReply>(msgs[2]).delay, 2.5f);
  EXPECT_FLOAT_EQ(RecordOf<DelayReply>(msgs[3]).delay, 14.999f);
  EXPECT_EQ(RecordOf<TrimReply>(msgs[4]).scene, 2);
  EXPECT_FLOAT_EQ(RecordOf<TrimReply>(msgs[4]).trim, -12.0f);
  EXPECT_FLOAT_EQ(RecordOf<TrimReply>(msgs[5]).trim, 3.0f);
  EXPECT_EQ(msgs[6].wParam, DSP_MUTE_CH);
  EXPECT_EQ(RecordOf<ChannelValueReply>(msgs[6]).ch, 7);
  EXPECT_EQ(RecordOf<ChannelValueReply>(msgs[6]).value, 1);
  EXPECT_EQ(RecordOf<PhaseReply>(msgs[7]).phase, 1);
  EXPECT_EQ(RecordOf<MixReply>(msgs[8]).mix, 0x03);
  EXPECT_EQ(RecordOf<MixReply>(msgs[9]).ch, 1);
  EXPECT_EQ(RecordOf<MixReply>(msgs[9]).mix, 0x30);
}

// Type, bypass and solo share one record type, so only wParam tells them apart. The input phase
// uses the same record as the output phase, again told apart by wParam.
TEST_F(CatalogueFixture, ByteValueRepliesOfTypeBypassAndSoloAndInputPhase) {
  for (uint8_t sub : {DSP_CH_TYPE, DSP_EQ_BYPASS, DSP_CH_SOLO}) Feed(CMD_DSP, sub, OP_DATA, {0, 0, 3, 3, 0x15});
  Feed(CMD_DSP, INPUT_CH_PHASE, OP_DATA, {0, 0, 5, 5, 1});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(RecordOf<ChannelValueReply>(msgs[i]).ch, 3);
    EXPECT_EQ(RecordOf<ChannelValueReply>(msgs[i]).value, 0x15);
  }
  EXPECT_EQ(msgs[3].wParam, INPUT_CH_PHASE);
  EXPECT_EQ(RecordOf<PhaseReply>(msgs[3]).ch, 5);
}

// Each of these frames gives a single message, whatever it covers. Link and lock replies begin
// with the scene; the speaker configuration has no header, so its first byte is already the value.
// The mix type has scene and source in front: {0, 1, 4} is source 1, type 4.
TEST_F(CatalogueFixture, WholeDeviceRecords) {
  Feed(CMD_DSP, DSP_CH_LINK, OP_DATA, {3, 1, 0x01, 0x23, 0x45, 0x67});
  Feed(CMD_DSP, DSP_CH_DELAY_LINK, OP_DATA, {0, 0, 9, 9, 9, 9});
  Feed(CMD_DSP, DSP_CH_LOCK, OP_DATA, {0, 1});
  Feed(CMD_DSP, DSP_SPK_CH_CONFIG, OP_DATA, {2});
  Feed(CMD_DSP, MIX_TYPE, OP_DATA, {0, 1, 4});
  Feed(CMD_DSP, DSP_LPF_Q_FACT_MODE, OP_DATA, {0, 0, 6, 7, 1, 2});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 6u);
  const auto& link0 = RecordOf<LinkReply>(msgs[0]);
  EXPECT_EQ(link0.scene, 3);
  EXPECT_EQ(link0.link, 1);
  EXPECT_EQ(Bytes(link0.pairs, link0.pairs + 4), (Bytes{0x01, 0x23, 0x45, 0x67}));
  EXPECT_EQ(msgs[1].wParam, DSP_CH_DELAY_LINK);
  EXPECT_EQ(RecordOf<LockReply>(msgs[2]).lock, 1);
  EXPECT_EQ(RecordOf<SpeakerConfigReply>(msgs[3]).spk_cfg, 2);
  EXPECT_EQ(RecordOf<MixTypeReply>(msgs[4]).source, 1);
  EXPECT_EQ(RecordOf<MixTypeReply>(msgs[4]).mix_type, 4);
  const auto& q = RecordOf<QFactModeReply>(msgs[5]);
  EXPECT_EQ(q.ch_x, 6);
  EXPECT_EQ(q.ch_y, 7);
  // The modes are stored under the channel number, not by position in the frame: the first mode
  // byte belongs to channel 6 and lands in entry 6, while entries outside the range stay 0.
  EXPECT_EQ(q.q_fact_mode[6], 1);
  EXPECT_EQ(q.q_fact_mode[7], 2);
  EXPECT_EQ(q.q_fact_mode[0], 0);
}

// The two layouts index their arrays differently. Input trims are stored under the channel number,
// so channels 1 and 2 fill entries 1 and 2. Mix trims are stored from entry 0 onward, so entry 0
// belongs to output channel out_ch_x, here 2.
TEST_F(CatalogueFixture, InputRepliesFillOneRecordIndexedByChannel) {
  Feed(CMD_DSP, DSP_INPUT_TRIM_CH, OP_DATA, {0, 0, 1, 2, 0xFA, 0x05});
  Feed(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, OP_DATA, {0, 0, 1, 2, 4, 0xFF, 0x00, 0x07});
  auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 2u);
  const auto& trims = RecordOf<InputValuesReply>(msgs[0]);
  EXPECT_EQ(trims.ch_x, 1);
  EXPECT_EQ(trims.ch_y, 2);
  // The input values are kept as raw bytes: 0xFA is not turned into -6 here, whereas the mix trims
  // below are signed and 0xFF reads as -1.
  EXPECT_EQ(Bytes(trims.values, trims.values + 4), (Bytes{0, 0xFA, 0x05, 0}));
  const auto& mix = RecordOf<InputMixTrimReply>(msgs[1]);
  EXPECT_EQ(mix.in_ch, 1);
  EXPECT_EQ(mix.out_ch_x, 2);
  EXPECT_EQ(mix.out_ch_y, 4);
  EXPECT_EQ(mix.trim[0], -1);
  EXPECT_EQ(mix.trim[1], 0);
  EXPECT_EQ(mix.trim[2], 7);
  EXPECT_EQ(mix.trim[3], 0);
}

TEST_F(CatalogueFixture, InputNoiseGoesToThePanelUnlessTheProfileRoutesItToTheMainWindow) {
  // This frame has no scene or source: it starts with the first and last channel. Each channel
  // takes a whole part and tenths, lowered by 100, so 40 and 5 give 40.5 - 100 = -59.5.
  Feed(CMD_DSP, INPUT_NOISE, OP_DATA, {0, 1, 40, 5, 35, 0});
  EXPECT_EQ(main.Size(), 0u);
  auto msgs = Drain(panel);
  ASSERT_EQ(msgs.size(), 1u);
  const auto& n = RecordOf<InputNoiseReply>(msgs[0]);
  EXPECT_FLOAT_EQ(n.noise[0], -59.5f);
  EXPECT_FLOAT_EQ(n.noise[1], -65.0f);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(n.noise[i], 0.0f);

  // The routing is taken from the profile when a frame is parsed, so the same link changes its
  // target window as soon as the profile is set.
  DeviceProfile p;
  p.noiseRouting = 1;
  link->SetDeviceProfile(p);
  Feed(CMD_DSP, INPUT_NOISE, OP_DATA, {0, 0, 100, 0});
  EXPECT_EQ(panel.Size(), 0u);
  msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_FLOAT_EQ(RecordOf<InputNoiseReply>(msgs[0]).noise[0], 0.0f);
}

// The item width depends on the profile, not on anything in the frame, so the profile has to be
// set before replies are read. With 12 inputs a mix mask no longer fits one byte and takes two,
// high byte first: 0x08, 0x01 is 0x0801.
TEST_F(CatalogueFixture, ProfileWidthsChangeTheMixAndTrimLayouts) {
  DeviceProfile p;
  p.inputCount = 12;
  p.trimWidth = 1;
  link->SetDeviceProfile(p);
  Feed(CMD_DSP, DSP_MIX_CH, OP_DATA, {0, 0, 0, 1, 0x08, 0x01, 0x00, 0x30});
  // With trimWidth 1 a trim is a whole part and hundredths, and the result is negated: 3 and 50
  // give -(3 + 50/100) = -3.5.
  Feed(CMD_DSP, DSP_TRIM_CH, OP_DATA, {0, 0, 0, 0, 3, 50});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(RecordOf<MixReply>(msgs[0]).mix, 0x0801);
  EXPECT_EQ(RecordOf<MixReply>(msgs[1]).mix, 0x30);
  EXPECT_FLOAT_EQ(RecordOf<TrimReply>(msgs[2]).trim, -3.5f);
}

// The applier finds a reply's record by the table's record column: a row that names another
// record than its parser posts would be dropped on the way into the model without a word.
TEST_F(CatalogueFixture, EveryRowOfTheReplyTablePostsTheRecordItNames) {
  // One line of the reply table in a form that can be run: its sub-command, a name for the trace,
  // and a check for the record type it names.
  struct Row {
    uint8_t sub;
    const char* name;
    std::function<bool(const Message&)> carries;  // the message holds the row's record
    bool posts;
  };
  // Turns a record type into a run-time check. The pointer argument is null and is never read; it
  // only carries the type, because a macro can hand a type to a lambda more easily as an argument
  // than as an explicit template parameter. The compile-time branches keep the two marker types,
  // NotPosted and PostedValue, out of RecordAs.
  auto rowOf = []<typename Record>(uint8_t sub, const char* name, Record*) {
    if constexpr (std::is_same_v<Record, NotPosted>) {
      return Row{sub, name, nullptr, false};
    } else if constexpr (std::is_same_v<Record, PostedValue>) {
      return Row{sub, name, [](const Message& m) { return m.record == nullptr; }, true};
    } else {
      return Row{sub, name, [](const Message& m) { return m.RecordAs<Record>() != nullptr; }, true};
    }
  };
// Each table row expands to one rowOf call and a comma. The parse and apply columns are dropped,
// so the rows follow the table and a new reply is covered without a change here.
#define TAVRIN_TEST_ROW(sub, record, parse, apply) rowOf(sub, #sub, static_cast<record*>(nullptr)),
  const Row rows[] = {TAVRIN_DSP_REPLIES(TAVRIN_TEST_ROW)};
#undef TAVRIN_TEST_ROW
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Scene 0, source 0, channel or band 0 to 0, and zero values: a frame every layout reads.
    Feed(CMD_DSP, row.sub, OP_DATA, Bytes(16, 0));
    // The table does not name the target window, and the noise reply goes to the panel by default,
    // so both queues are gathered before counting. A row posting elsewhere would fail the count.
    std::vector<Message> msgs = Drain(main);
    for (Message& m : Drain(panel)) msgs.push_back(std::move(m));
    // This check has to come before carries is called: rows that post nothing hold an empty
    // function, and calling that throws.
    if (!row.posts) {
      EXPECT_TRUE(msgs.empty());
      continue;
    }
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, WM_DSP_VALUE);
    EXPECT_EQ(msgs[0].wParam, row.sub);
    EXPECT_TRUE(row.carries(msgs[0]));
  }
}

// A frame is only turned into a message when its group, sub-command and operation together have an
// action. The same sub-command may post as OP_DATA and stay silent as an acknowledgement or a
// query, and unlisted sub-commands are dropped without an error.
TEST_F(CatalogueFixture, FramesWithoutAReplyActionPostNothing) {
  LogCapture log;
  Feed(CMD_DSP, DSP_CH_TYPE, OP_ACK, {ACK_READY});       // acknowledgement of a set
  Feed(CMD_DSP, DSP_VOLUME, OP_GET, {0xF6});             // not a data reply
  Feed(CMD_DSP, DSP_SOURCE_CONFIG, OP_DATA, {2, 3, 4});  // logged only
  Feed(CMD_DSP, DSP_EQ_RESET, OP_DATA, {0});             // logged only
  Feed(CMD_DSP, DSP_ALL_BYPASS, OP_DATA, {0, 0, 0, 7, 1});
  Feed(CMD_DSP, 0x0C, OP_DATA, {1});
  Feed(CMD_DSP, 0x7F, OP_DATA, {1});
  Feed(CMD_MCU, MCU_PC_CONNECT, OP_DATA, {1});
  Feed(CMD_MCU, MCU_INIT, OP_DATA, {});
  Feed(CMD_FLASH, FLASH_SCENE_READ, OP_ACK, {ACK_READY});
  Feed(CMD_KTV, KTV_MIC_VOL, OP_ACK, {ACK_READY});
  Feed(CMD_KTV, 11, OP_DATA, {1});
  EXPECT_EQ(Pending(), 0u);
  const std::string text = log.Text();
  // Silence in the queues does not mean that a frame was ignored, so the log is checked as well.
  // In the source configuration the first byte is the count, here 2, and the bytes after it are
  // listed one per line.
  EXPECT_NE(text.find("DSP_CH_TYPE OP_ACK\n"), std::string::npos);
  EXPECT_NE(text.find("DSP_SOURCE_CONFIG update total source=2 -->\nsource1 = 3\nsource2 = 4\n"), std::string::npos);
  EXPECT_NE(text.find("MCU INIT\n"), std::string::npos);
}

// --- outside input: lengths, channels and scene numbers come from the processor ---

TEST_F(CatalogueFixture, ARangeLongerThanItsFrameDeliversTheCompleteItemsAndStops) {
  Feed(CMD_DSP, DSP_DELAY_CH, OP_DATA, {0, 0, 0, 7, 1, 0, 0, 2, 0, 0, 3});  // 2 whole channels and a byte
  // Bands 0 to 30 would need 31 * 6 = 186 bytes, but only one whole band is present.
  Feed(CMD_DSP, DSP_EQ_CH, OP_DATA, {0, 0, 1, 0, 30, 0x03, 0xE8, 1, 0, 18, 0});
  // Six channels are announced and two arrive. This layout posts one record for the whole range,
  // so the record still goes out and the entries without data stay 0.
  Feed(CMD_DSP, DSP_INPUT_TRIM_CH, OP_DATA, {0, 0, 0, 5, 1, 2});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 2u + 1 + 1);
  EXPECT_FLOAT_EQ(RecordOf<DelayReply>(msgs[1]).delay, 2.0f);
  EXPECT_EQ(RecordOf<EqBandReply>(msgs[2]).band, 0);
  const auto& in = RecordOf<InputValuesReply>(msgs[3]);
  EXPECT_EQ(in.values[1], 2);
  EXPECT_EQ(in.values[2], 0);
}

// The channel numbers come from the frame and are used as array indexes, so they have to be
// bounded by the record as well as by the frame length. In the first frame channels 14 and 15 are
// stored, while the values for 16 and up are present in the frame but have no entry.
TEST_F(CatalogueFixture, ChannelsBeyondTheRecordArraysAreNotStored) {
  Feed(CMD_DSP, DSP_INPUT_CH_MUTE, OP_DATA, {0, 0, 14, 40, 1, 2, 3, 4, 5});
  Feed(CMD_DSP, INPUT_NOISE, OP_DATA, {15, 200, 100, 5, 100, 5, 100, 5});
  Feed(CMD_DSP, DSP_HPF_Q_FACT_MODE, OP_DATA, {0, 0, 10, 255, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  // Output channels 0 to 30 are announced with 20 values; the sixteenth goes into entry 15 and the
  // rest are left out.
  Feed(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, OP_DATA,
       {0, 0, 0, 0, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 3u);
  const auto& mutes = RecordOf<InputValuesReply>(msgs[0]);
  EXPECT_EQ(mutes.values[14], 1);
  EXPECT_EQ(mutes.values[15], 2);
  const auto& q = RecordOf<QFactModeReply>(msgs[1]);
  EXPECT_EQ(q.q_fact_mode[9], 0);
  EXPECT_EQ(q.q_fact_mode[15], 1);
  const auto& mix = RecordOf<InputMixTrimReply>(msgs[2]);
  EXPECT_EQ(mix.trim[15], 16);
  const auto noise = Drain(panel);
  ASSERT_EQ(noise.size(), 1u);
  EXPECT_FLOAT_EQ(RecordOf<InputNoiseReply>(noise[0]).noise[15], 0.5f);
}

// The range check covers both kinds of layout: those that post per item and those that fill one
// record, such as the input trims and the Q modes. In the EQ frame it is the band range, 4 to 1,
// that is reversed, not a channel range.
TEST_F(CatalogueFixture, AFirstChannelAboveTheLastDeliversNothing) {
  Feed(CMD_DSP, DSP_DELAY_CH, OP_DATA, {0, 0, 5, 2, 1, 0, 0});
  Feed(CMD_DSP, DSP_EQ_CH, OP_DATA, {0, 0, 0, 4, 1, 0x03, 0xE8, 1, 0, 18, 0});
  Feed(CMD_DSP, DSP_INPUT_TRIM_CH, OP_DATA, {0, 0, 3, 1, 1});
  Feed(CMD_DSP, DSP_LPF_Q_FACT_MODE, OP_DATA, {0, 0, 7, 6, 1});
  Feed(CMD_DSP, DSP_IRC_DISTANCE, OP_DATA, {7, 0, 1, 0});
  EXPECT_EQ(Pending(), 0u);
}

// The mix-trim and noise replies still post their one record, with nothing copied: the noise
// window then shows zeros instead of keeping old values.
TEST_F(CatalogueFixture, AReversedMixTrimOrNoiseRangePostsAnEmptyRecord) {
  Feed(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, OP_DATA, {0, 0, 1, 4, 2, 7});
  Feed(CMD_DSP, INPUT_NOISE, OP_DATA, {3, 1, 100, 5});
  const auto mains = Drain(main);
  ASSERT_EQ(mains.size(), 1u);
  const auto& mix = RecordOf<InputMixTrimReply>(mains[0]);
  // The range is passed on as received, reversed, so a receiver must not assume that out_ch_x is
  // at most out_ch_y.
  EXPECT_EQ(mix.in_ch, 1);
  EXPECT_EQ(mix.out_ch_x, 4);
  EXPECT_EQ(mix.out_ch_y, 2);
  // Compared with a freshly made record, so the check follows whatever default the record type
  // has.
  for (int8_t t : mix.trim) EXPECT_EQ(t, InputMixTrimReply{}.trim[0]);
  const auto noise = Drain(panel);
  ASSERT_EQ(noise.size(), 1u);
  for (float v : RecordOf<InputNoiseReply>(noise[0]).noise) EXPECT_EQ(v, 0.0f);
}

// A fixed layout is read only when all its bytes are there. The power-off time needs two bytes and
// the version four, and a save acknowledgement without its scene number is dropped although its
// status is ready.
TEST_F(CatalogueFixture, TruncatedFramesPostNothing) {
  Feed(CMD_DSP, DSP_VOLUME, OP_DATA, {});
  Feed(CMD_DSP, DSP_FILTER_GET, OP_DATA, {0, 0, 0});
  Feed(CMD_DSP, DSP_CH_LOCK, OP_DATA, {0});
  Feed(CMD_DSP, MIX_TYPE, OP_DATA, {0, 0});
  Feed(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0, 53});
  Feed(CMD_MCU, MCU_GET_DSPFLASH_VER, OP_DATA, {1, 2, 3});
  Feed(CMD_MCU, MCU_POWER_OFF_TIME, OP_DATA, {1});
  Feed(CMD_FLASH, FLASH_SCENE_VALID, OP_DATA, {1});
  Feed(CMD_FLASH, FLASH_SCENE_SAVE, OP_ACK, {ACK_READY});
  Feed(CMD_KTV, KTV_ECHO_DELAY, OP_DATA, {1});
  EXPECT_EQ(Pending(), 0u);
  // The short handshake did contain the model byte 53. That it is not stored shows that the length
  // is checked before any device state changes.
  EXPECT_EQ(link->GetModel(), -1);
}

// Clearing the window handles leaves posts without a receiver, so a record already allocated for a
// message has to be freed on that path. The frames cover several record types and windows; the EQ
// frame alone makes two records, one for each band.
TEST_F(CatalogueFixture, RepliesWithoutAReceiverAreDroppedAndTheirRecordsFreed) {
  // Run under LeakSanitizer: a record lost on a failed post would show as a leak.
  link->SetMainHwnd(0);
  link->SetIrcHwnd(0);
  link->SetSceneHwnd(0);
  link->SetPanelHwnd(0);
  Feed(CMD_DSP, DSP_EQ_CH, OP_DATA, {0, 0, 1, 0, 1, 0x03, 0xE8, 1, 0, 18, 0, 0x03, 0xE8, 1, 0, 18, 0});
  Feed(CMD_DSP, INPUT_NOISE, OP_DATA, {0, 0, 100, 0});
  Feed(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0, 53, 15, 2});
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, Bytes(17, 0x41));
  Feed(CMD_DSP, DSP_IRC_DISTANCE, OP_DATA, {0, 0, 1, 0});
  EXPECT_EQ(Pending(), 0u);
  EXPECT_EQ(link->GetModel(), 53);  // the device state is kept all the same
}

// --- system replies and device state ---

TEST_F(CatalogueFixture, HandshakeSetsTheDeviceStateAndAbnormalStatusRaisesTheAlarm) {
  // Until a handshake has been read the model is -1, which callers can tell from any model byte.
  EXPECT_EQ(link->GetModel(), -1);
  EXPECT_FALSE(link->IsHandshakeOk());
  Feed(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0x00, 53, 15, 2});
  EXPECT_TRUE(link->IsHandshakeOk());
  EXPECT_EQ(link->GetModel(), 53);
  auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, WM_MCU_VALUE);
  EXPECT_EQ(msgs[0].wParam, MCU_HANDSHAKE);
  const auto& h = RecordOf<HandshakeReply>(msgs[0]);
  EXPECT_EQ(h.model, 53);
  EXPECT_EQ(h.mainVersion, 15);
  EXPECT_EQ(h.slaveVersion, 2);

  // The first byte is the status. 0xF0 takes back the earlier good handshake, and the alarm is
  // posted in place of the handshake record, not in addition to it.
  Feed(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0xF0, 53, 15, 2});
  EXPECT_FALSE(link->IsHandshakeOk());
  msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, WM_DEVICE_ABNORMAL);
  EXPECT_EQ(msgs[0].wParam, 0u);
  EXPECT_EQ(msgs[0].lParam, 0);
  EXPECT_EQ(msgs[0].record, nullptr);
}

// Two frames but one message: the boot loader version is only kept on the link and has to be asked
// for there, while the flash version is posted as four separate numbers.
TEST_F(CatalogueFixture, VersionAndBootLoaderReplies) {
  Feed(CMD_MCU, MCU_GET_DSPFLASH_VER, OP_DATA, {15, 2, 0, 7});
  Feed(CMD_MCU, MCU_GET_BL_VER, OP_DATA, {4});
  EXPECT_EQ(link->GetBootloaderVersion(), 4);
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].wParam, MCU_GET_DSPFLASH_VER);
  const auto& v = RecordOf<FlashVersionReply>(msgs[0]);
  EXPECT_EQ(std::vector<int>(v.version, v.version + 4), (std::vector<int>{15, 2, 0, 7}));
}

// The layout is a length, the password, a second length and the remark, so the remark can only be
// found by using the first length. The first frame fits the record; the others carry lengths that
// exceed the record or the frame.
TEST_F(CatalogueFixture, PasswordReplyIsDeliveredButNeverLogged) {
  LogCapture log;
  Feed(CMD_MCU, MCU_PASSWORD, OP_DATA, {4, 'w', 'x', 'y', 'z', 3, 'c', 'a', 'r'});
  // Lengths beyond the record: each text is cut to what fits, and the remark is still found
  // where the processor put it.
  Bytes longer = {15};
  for (int i = 0; i < 15; ++i) longer.push_back(static_cast<uint8_t>('a' + i));
  longer.push_back(30);
  for (int i = 0; i < 30; ++i) longer.push_back(static_cast<uint8_t>('A' + i % 26));
  // The password is cut from 15 to 12 characters, yet the remark length is read after all 15. Had
  // the cut length been used for the position, a letter of the password would be taken as the
  // remark length. The remark is then cut from 30 to 20.
  Feed(CMD_MCU, MCU_PASSWORD, OP_DATA, longer);
  Feed(CMD_MCU, MCU_PASSWORD, OP_DATA, {200, 'q', 'r'});  // length beyond the frame
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 3u);
  const auto& p = RecordOf<PasswordReply>(msgs[0]);
  EXPECT_EQ(p.len, 4);
  EXPECT_EQ(std::string(p.password, 4), "wxyz");
  EXPECT_EQ(p.remark_len, 3);
  EXPECT_EQ(std::string(p.remark, 3), "car");
  const auto& cut = RecordOf<PasswordReply>(msgs[1]);
  EXPECT_EQ(cut.len, 12);
  EXPECT_EQ(std::string(cut.password, 12), "abcdefghijkl");
  EXPECT_EQ(cut.remark_len, 20);
  EXPECT_EQ(std::string(cut.remark, 20), "ABCDEFGHIJKLMNOPQRST");
  const auto& beyond = RecordOf<PasswordReply>(msgs[2]);
  // Only the two bytes that are present count as password, and nothing is left from which a remark
  // could be read.
  EXPECT_EQ(beyond.len, 2);
  EXPECT_EQ(beyond.remark_len, 0);
  const std::string text = log.Text();
  // The log may give the lengths but not the texts, so both are tested: the line is there and
  // neither password appears in it.
  EXPECT_NE(text.find("len(4), remark_len(3)"), std::string::npos);
  EXPECT_EQ(text.find("wxyz"), std::string::npos);
  EXPECT_EQ(text.find("abcdefghijkl"), std::string::npos);
}

// One acknowledgement met in a given upgrade state, with the state and step expected afterwards.
struct UpgradeCase {
  const char* name;
  int before;
  uint8_t group, sub, op, status;
  int after;
  uint16_t stepAfter;  // the step starts at 2
  // A null pointer leaves the log unchecked; it does not claim that nothing is logged.
  const char* logLine;
};

// gtest finds this overload by argument type and uses it in failure output, where the struct would
// otherwise be shown as raw bytes.
void PrintTo(const UpgradeCase& c, std::ostream* os) {
  *os << c.name;
}

class UpgradeAcks : public CatalogueFixture, public ::testing::WithParamInterface<UpgradeCase> {};

// State and step are set directly, so each row starts in the middle of a transfer without running
// the steps before it. The outcome depends on the state as much as on the frame, and nothing is
// posted: progress is visible only through the state and step on the link.
TEST_P(UpgradeAcks, MoveTheUpgradeStateOnlyWhereTheTransferExpectsThem) {
  const UpgradeCase& c = GetParam();
  LogCapture log;
  link->SetUpgradeState(c.before);
  link->SetUpgradeStep(2);
  Feed(c.group, c.sub, c.op, {c.status});
  EXPECT_EQ(link->GetUpgradeState(), c.after);
  EXPECT_EQ(link->GetUpgradeStep(), c.stepAfter);
  if (c.logLine != nullptr) {
    EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << c.logLine;
  }
  EXPECT_EQ(Pending(), 0u);
}

// A ready answer moves UPG_FILE_OK to UPG_START, UPG_START to UPG_SEND_BIN_DATA, and
// UPG_WAITING_BIN_DATA_ACK back to UPG_SEND_BIN_DATA for the next block. A refused block keeps the
// state and lowers the step from 2 to 1. A ready answer in a state that is not waiting for it
// changes nothing, but a refused flash start leads to UPG_FAIL even from idle. The names become
// test name suffixes, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeAcks,
    ::testing::Values(
        UpgradeCase{"McuEnterReady", UPG_FILE_OK, CMD_MCU, 0x01, OP_ACK, ACK_READY, UPG_START, 2, nullptr},
        UpgradeCase{"BlEnterReady", UPG_FILE_OK, CMD_MCU, 0xA0, OP_ACK, ACK_READY, UPG_START, 2, nullptr},
        UpgradeCase{"McuEnterNotReady", UPG_FILE_OK, CMD_MCU, 0x01, OP_ACK, ACK_NOT_READY, UPG_FILE_OK, 2, nullptr},
        UpgradeCase{"McuStartReady", UPG_START, CMD_MCU, 0x02, OP_ACK, ACK_READY, UPG_SEND_BIN_DATA, 2,
                    "MCU_UPG_START: ACK_READY\n\n"},
        UpgradeCase{"McuStartNotReady", UPG_START, CMD_MCU, 0x02, OP_ACK, ACK_NOT_READY, UPG_FAIL, 2,
                    "MCU_UPG_START: ACK_NOT_READY\n\n"},
        UpgradeCase{"BlStartNotReady", UPG_START, CMD_MCU, 0xA1, OP_ACK, ACK_NOT_READY, UPG_FAIL, 2,
                    "MCU_UPG_START: ACK_NOT_READY\n\n"},
        UpgradeCase{"McuStartStrayWhileIdle", UPG_IDLE, CMD_MCU, 0x02, OP_ACK, ACK_READY, UPG_IDLE, 2, nullptr},
        UpgradeCase{"McuStartAsDataIgnored", UPG_START, CMD_MCU, 0x02, OP_DATA, ACK_NOT_READY, UPG_START, 2, nullptr},
        UpgradeCase{"McuBlockReady", UPG_WAITING_BIN_DATA_ACK, CMD_MCU, 0x03, OP_ACK, ACK_READY, UPG_SEND_BIN_DATA, 2,
                    "MCU UPG_WAITING_BIN_DATA_ACK: ACK_READY\n\n"},
        UpgradeCase{"McuBlockNotReadyReadsAgain", UPG_WAITING_BIN_DATA_ACK, CMD_MCU, 0x03, OP_ACK, ACK_NOT_READY,
                    UPG_WAITING_BIN_DATA_ACK, 1, "MCU !!!!! NOT_READY !!!!!!\n\n"},
        UpgradeCase{"BlBlockReady", UPG_WAITING_BIN_DATA_ACK, CMD_MCU, 0xA2, OP_ACK, ACK_READY, UPG_SEND_BIN_DATA, 2,
                    nullptr},
        UpgradeCase{"McuBlockReadyWithNoBlockOutstanding", UPG_SEND_BIN_DATA, CMD_MCU, 0x03, OP_ACK, ACK_READY,
                    UPG_SEND_BIN_DATA, 2, nullptr},
        UpgradeCase{"McuFinishReady", UPG_FINISH, CMD_MCU, 0x04, OP_ACK, ACK_READY, UPG_FINISH, 2,
                    "MCU UPG_FINISH: ACK_READY\n\n"},
        UpgradeCase{"FlashStartReady", UPG_START, CMD_FLASH, 0x03, OP_ACK, ACK_READY, UPG_SEND_BIN_DATA, 2,
                    "FLASH UPG_START: ACK_READY\n\n"},
        UpgradeCase{"FlashStartReadyWhileIdle", UPG_IDLE, CMD_FLASH, 0x03, OP_ACK, ACK_READY, UPG_IDLE, 2, nullptr},
        UpgradeCase{"FlashStartNotReadyInAnyState", UPG_IDLE, CMD_FLASH, 0x03, OP_ACK, ACK_NOT_READY, UPG_FAIL, 2,
                    "FLASH UPG_START: ACK_NOT_READY\n\n"},
        UpgradeCase{"FlashBlockReady", UPG_WAITING_BIN_DATA_ACK, CMD_FLASH, 0x04, OP_ACK, ACK_READY, UPG_SEND_BIN_DATA,
                    2, "UPG_WAITING_BIN_DATA_ACK: ACK_READY\n\n"},
        UpgradeCase{"FlashBlockNotReady", UPG_WAITING_BIN_DATA_ACK, CMD_FLASH, 0x04, OP_ACK, ACK_NOT_READY,
                    UPG_WAITING_BIN_DATA_ACK, 1, "!!!!! NOT_READY !!!!!!\n\n"},
        UpgradeCase{"FlashBlockReadyWithNoBlockOutstanding", UPG_SEND_BIN_DATA, CMD_FLASH, 0x04, OP_ACK, ACK_READY,
                    UPG_SEND_BIN_DATA, 2, nullptr},
        UpgradeCase{"FlashFinishReady", UPG_FINISH, CMD_FLASH, 0x05, OP_ACK, ACK_READY, UPG_FINISH, 2,
                    "UPG_FINISH: ACK_READY\n"}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

// --- scene replies ---

TEST_F(CatalogueFixture, SceneNamesArriveRawOrEmptyWhenTheSlotIsErased) {
  // The first byte is the scene number counted from 1, followed by 16 name bytes; the posted index
  // counts from 0, so scene 3 arrives as index 2.
  Bytes club = {3, 'C', 'l', 'u', 'b'};
  club.resize(17, 0);
  Bytes erased(17, 0xFF);
  erased[0] = 4;
  // One byte other than 0xFF is enough to make the slot count as written; the name is then passed
  // on unchanged, 0xFF bytes included.
  Bytes almost(17, 0xFF);
  almost[0] = 10;
  almost[16] = 0x41;
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, club);
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, erased);
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, almost);
  Bytes odd(17, 'a');  // every byte has its lowest bit set, yet it is a real name
  odd[0] = 1;
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, odd);
  // Scene 0 would give index -1, so this fifth frame is dropped and four messages remain.
  Feed(CMD_FLASH, FLASH_SCENE_NAME, OP_DATA, Bytes{0, 'X', 'Y'});  // scene 0 names no slot
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 4u);
  for (const auto& m : msgs) {
    EXPECT_EQ(m.id, WM_SCENE_VALUE);
    EXPECT_EQ(m.wParam, FLASH_SCENE_NAME);
  }
  const auto& a = RecordOf<SceneNameReply>(msgs[0]);
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(std::string(a.name, 4), "Club");
  const auto& b = RecordOf<SceneNameReply>(msgs[1]);
  EXPECT_EQ(b.index, 3);
  // An erased slot is still posted, with its index and 16 zero bytes, so the receiver learns that
  // the name is empty.
  EXPECT_EQ(Bytes(b.name, b.name + 16), Bytes(16, 0));
  const auto& c = RecordOf<SceneNameReply>(msgs[2]);
  EXPECT_EQ(c.index, 9);
  EXPECT_EQ(static_cast<uint8_t>(c.name[0]), 0xFF);
  EXPECT_EQ(c.name[15], 0x41);
  EXPECT_EQ(std::string(RecordOf<SceneNameReply>(msgs[3]).name, 16), std::string(16, 'a'));
}

// The mask goes to the main window, while save and delete results go to the scene window. Only a
// ready answer sent as an acknowledgement counts: scene 5 was refused and scene 6 came as OP_DATA,
// so neither appears.
TEST_F(CatalogueFixture, SceneMaskAndAcknowledgements) {
  Feed(CMD_FLASH, FLASH_SCENE_VALID, OP_DATA, {0x01, 0x05});
  Feed(CMD_FLASH, FLASH_SCENE_SAVE, OP_ACK, {ACK_READY, 3});
  Feed(CMD_FLASH, FLASH_SCENE_DELETE, OP_ACK, {ACK_READY, 4});
  Feed(CMD_FLASH, FLASH_SCENE_SAVE, OP_ACK, {ACK_NOT_READY, 5});
  Feed(CMD_FLASH, FLASH_SCENE_DELETE, OP_DATA, {ACK_READY, 6});
  const auto m = Drain(main);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, FLASH_SCENE_VALID);
  // The mask has its high byte first: 0x0105 is 256 + 5 = 261, with bits 0, 2 and 8 set.
  EXPECT_EQ(RecordOf<SceneValidReply>(m[0]).valid, 261);
  const auto s = Drain(scene);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, WM_SCENE_VALUE);
  // The number is passed on as received, counted from 1, unlike the index in a scene name record.
  EXPECT_EQ(s[0].wParam, 3u);
  EXPECT_EQ(s[1].id, WM_SCENE_DELETED);
  EXPECT_EQ(s[1].wParam, 4u);
}

// --- auto-calibration replies ---

TEST_F(CatalogueFixture, CalibrationStatusPostsProgressChannelOrFailCode) {
  struct Case {
    Bytes data;  // status, channel, -, progress, fail code
    bool posts;
    intptr_t lParam;
  };
  // The status decides which byte becomes lParam. A delay test gives the progress, 40; an EQ
  // update gives the channel, 5, and not its progress of 60; a failure gives the fail code. An
  // unlisted fail code, 7, or status, 13, posts nothing.
  const Case cases[] = {
      {{IRC_RET_DELAY_TEST, 2, 0, 40, 0}, true, 40},  {{IRC_RET_EQ_DATA_UPDATE, 5, 0, 60, 0}, true, 5},
      {{IRC_RET_TEST_DONE, 0, 0, 100, 0}, true, 100}, {{IRC_RET_TEST_FAIL, 0, 0, 0, IRC_FAIL_NO_MIC}, true, 1},
      {{IRC_RET_TEST_FAIL, 0, 0, 0, 7}, false, 0},    {{13, 0, 0, 50, 0}, false, 0},
  };
  for (const Case& c : cases) {
    Feed(CMD_DSP, DSP_IRC_CTRL, OP_DATA, c.data);
    const auto msgs = Drain(irc);
    // The status is cast to int because a uint8_t would be printed as a character.
    ASSERT_EQ(msgs.size(), c.posts ? 1u : 0u) << int(c.data[0]);
    if (!c.posts) continue;
    EXPECT_EQ(msgs[0].id, WM_IRC_VALUE);
    EXPECT_EQ(msgs[0].wParam, c.data[0]);
    EXPECT_EQ(msgs[0].lParam, c.lParam);
  }
  EXPECT_EQ(main.Size(), 0u);
}

// Calibration results carry no scene or source: they start with the channel range, or with one
// channel and a band range for EQ and spectrum. They all go to the calibration window, and the
// main window must stay empty. Distances are a whole part and hundredths: 2 and 25 give 2.25.
TEST_F(CatalogueFixture, CalibrationResultsYieldOneRecordPerChannelOrBand) {
  Feed(CMD_DSP, DSP_IRC_DISTANCE, OP_DATA, {0, 1, 1, 50, 2, 25});
  // Unlike the channel trim of the DSP replies, this byte is unsigned: 200 stays 200.
  Feed(CMD_DSP, IRC_CH_TRIM, OP_DATA, {3, 3, 200});
  Feed(CMD_DSP, DSP_IRC_EQ, OP_DATA, {3, 0, 1, 0x03, 0xE8, 1, 41, 21, 5, 0x07, 0xD0, 2, 0, 12, 0});
  Feed(CMD_DSP, DSP_IRC_SPK_SIZE, OP_DATA, {0, 0, 6});
  // The phase is a signed byte, so 0xFF becomes -1.
  Feed(CMD_DSP, DSP_IRC_SPK_PHASE, OP_DATA, {1, 1, 0xFF});
  Feed(CMD_DSP, DSP_IRC_SPK_LEVEL, OP_DATA, {2, 2, 9});
  // The frequency is 0x03E8 plus 50 hundredths, 1000.5. Both gain bytes are signed: 0xFD is -3 and
  // 0xCE is -50, which gives -3 - 50/100 = -3.5.
  Feed(CMD_DSP, DSP_IRC_SPECTRUM, OP_DATA, {2, 4, 4, 0x03, 0xE8, 50, 0xFD, 0xCE});
  Feed(CMD_DSP, DSP_IRC_NOISE_LEVEL, OP_DATA, {0, 0, 33});
  const auto msgs = Drain(irc);
  ASSERT_EQ(msgs.size(), 2u + 1 + 2 + 1 + 1 + 1 + 1 + 1);
  EXPECT_FLOAT_EQ(RecordOf<IrcDistanceReply>(msgs[0]).distance, 1.5f);
  EXPECT_EQ(RecordOf<IrcDistanceReply>(msgs[1]).ch, 1);
  EXPECT_FLOAT_EQ(RecordOf<IrcDistanceReply>(msgs[1]).distance, 2.25f);
  EXPECT_FLOAT_EQ(RecordOf<IrcTrimReply>(msgs[2]).trim, 200.0f);
  const auto& eq0 = RecordOf<IrcEqReply>(msgs[3]);
  EXPECT_EQ(eq0.ch, 3);
  EXPECT_EQ(eq0.freq, 1000);
  EXPECT_FLOAT_EQ(eq0.Q, 1.41f);
  EXPECT_FLOAT_EQ(eq0.Gain, 3.5f);
  EXPECT_EQ(RecordOf<IrcEqReply>(msgs[4]).band, 1);
  EXPECT_FLOAT_EQ(RecordOf<IrcEqReply>(msgs[4]).Gain, -6.0f);
  EXPECT_EQ(RecordOf<IrcSpkSizeReply>(msgs[5]).size, 6);
  EXPECT_EQ(RecordOf<IrcSpkPhaseReply>(msgs[6]).phase, -1);
  EXPECT_EQ(RecordOf<IrcSpkLevelReply>(msgs[7]).spk_level, 9);
  const auto& sp = RecordOf<IrcSpectrumReply>(msgs[8]);
  EXPECT_EQ(sp.ch, 2);
  EXPECT_EQ(sp.band, 4);
  EXPECT_FLOAT_EQ(sp.freq, 1000.5f);
  EXPECT_FLOAT_EQ(sp.Gain, -3.5f);
  EXPECT_EQ(RecordOf<IrcNoiseLevelReply>(msgs[9]).noise_level, 33);
  for (const auto& m : msgs) EXPECT_EQ(m.id, WM_IRC_VALUE);
  EXPECT_EQ(main.Size(), 0u);
}

TEST_F(CatalogueFixture, KtvLogLinesShowTheLeadingBytes) {
  LogCapture log;
  Feed(CMD_KTV, KTV_MIC_VOL, OP_DATA, {7, 1, 20});
  // The gain is logged signed, 0xFE as -2, in agreement with the value that is posted for it.
  Feed(CMD_KTV, KTV_BASS_GAIN, OP_DATA, {0xFE});
  const std::string text = log.Text();
  EXPECT_NE(text.find("KTV MIC VOL OP=0xdd, scene=7, src = 1, mic vol=20\n"), std::string::npos);
  EXPECT_NE(text.find("KTV_BASS_GAIN  low freq gain=-2\n"), std::string::npos);
}

}  // namespace

namespace {

// A processor stand-in that answers an EQ query with the bands asked for (1000 Hz, Q 1.41,
// +3.5 dB each), so that the query and its parse are seen together.
TEST_F(CatalogueFixture, EqQueryOfFiveBandsYieldsFiveRecords) {
  // The reply repeats the five query bytes (scene, source, channel, first and last band) as its
  // header and adds six bytes for each band, both ends included. For bands 0 to 4 that makes 5 + 5
  // * 6 = 35 data bytes, so a query with a wrong band range would show up as a wrong number of
  // records.
  fake->responder = [](const Report& out) -> std::vector<Report> {
    const auto asked = DataOf(out);
    std::vector<uint8_t> data = asked;
    for (int b = asked[3]; b <= asked[4]; ++b) data.insert(data.end(), {0x03, 0xE8, 1, 41, 21, 5});
    return {ReplyFrame(CMD_DSP, DSP_EQ_CH, OP_DATA, data)};
  };
  // There is no Feed call here: the query itself brings in the reply, through the responder set
  // above.
  ASSERT_TRUE(link->Get_EQ(0, 0, 7, 0, 4));
  const auto msgs = Drain(main);
  ASSERT_EQ(msgs.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const auto& r = RecordOf<EqBandReply>(msgs[i]);
    EXPECT_EQ(r.ch, 7);
    EXPECT_EQ(r.band, i);
  }
}

}  // namespace
