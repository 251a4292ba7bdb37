// Byte-exact answers of the virtual processor, and set-then-query round trips for every item
// the host can set, on the live settings and on a stored scene.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "SimTestUtil.h"

namespace {

using device::ACK_NOT_READY;
using device::ACK_READY;
using device::CMD_DSP;
using device::CMD_FLASH;
using device::CMD_KTV;
using device::CMD_MCU;
using device::OP_ACK;
using device::OP_DATA;
using device::OP_GET;
using device::OP_SET;
using simtest::Bytes;
using simtest::Host;
using simtest::Reply;

// Pins the raw report instead of the parsed reply, so a change in framing shows here even if the
// parser would still accept it. The length byte 7 counts group, sub, op and the four data bytes;
// it leaves out the head, itself and the checksum.
TEST(SimReplies, HandshakeReportIsExact) {
  Host host;
  host.Send(CMD_MCU, 0x08, OP_SET, {});
  const Bytes report = host.ReadReport();
  ASSERT_EQ(report.size(), device::kInputReportSize);
  const Bytes frame = {0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD, 0x00, 0x35, 0x0F, 0x02};
  ASSERT_TRUE(std::equal(frame.begin(), frame.end(), report.begin()));
  // The sum starts at the length byte, after the two head bytes, and wraps at 256. Here
  // 07+03+08+DD+00+35+0F+02 comes to 0x235, kept as 0x35, so the checksum is 0x100 - 0x35 = 0xCB.
  // Adding the checksum to the summed bytes gives 0 modulo 256.
  uint8_t sum = 0;
  for (size_t i = 2; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  EXPECT_EQ(report[frame.size()], static_cast<uint8_t>(0x100 - sum));
  // The frame and its checksum take 11 bytes; the rest of the fixed-size report must be zero
  // padding, with no leftovers from an earlier reply.
  EXPECT_TRUE(std::all_of(report.begin() + frame.size() + 1, report.end(), [](uint8_t b) { return b == 0; }));
}

// Each block pairs a known state with the literal bytes it must produce. The blocks share one
// host, but they read different items, so their order matters little.
TEST(SimReplies, ExamplesFromTheReplyLayouts) {
  Host host;
  // A band holding Q 1.41 (as a calibration run leaves it) reads back with its hundredths.
  sim::ProcessorState st = host.Vp().State();
  // Planted through SetState because the set command takes a single tenths digit for Q and could
  // not carry 41 hundredths. The fields are frequency 1000, Q 1 and 41 hundredths, then gain 21
  // and 5 tenths. Gain travels with an offset of 18, so 21.5 means +3.5 dB.
  st.live.outputs[2].eq[3] = {1000, 1, 41, 21, 5};
  host.Vp().SetState(st);
  EXPECT_EQ(host.Query(CMD_DSP, 0x06, {0, 0, 2, 3, 3}), (Bytes{0, 0, 2, 3, 3, 0x03, 0xE8, 0x01, 0x29, 0x15, 0x05}));

  // A delay takes three bytes per channel: one byte, then a 16-bit value with the high byte first.
  // Output 0 gets 2 and 0x01F4 = 500, output 1 gets 0 and 0x007D = 125, which also shows that the
  // channels are not swapped.
  host.Set(CMD_DSP, 0x07, {0, 0, 0, 1, 0x02, 0x01, 0xF4, 0x00, 0x00, 0x7D});
  EXPECT_EQ(host.Query(CMD_DSP, 0x07, {0, 0, 0, 1}), (Bytes{0, 0, 0, 1, 0x02, 0x01, 0xF4, 0x00, 0x00, 0x7D}));

  // Saved scenes 1, 3 and 9 make the mask 261.
  for (uint8_t k : {1, 3, 9}) {
    EXPECT_EQ(host.Exchange(CMD_FLASH, 0x08, OP_SET, {k, 0}),
              (std::vector<Reply>{{CMD_FLASH, 0x08, OP_ACK, {ACK_READY, k}}}));
  }
  // Scene k owns bit k-1 and the mask goes out high byte first: 1 + 4 + 256 = 261 = 0x0105.
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x01, 0x05}));

  // A stored scene never written reads as erased flash.
  Bytes erased{4};
  // The name field has a fixed width of 16 bytes after the scene number, so an erased name is
  // sixteen 0xFF rather than an empty or zero-filled one.
  erased.insert(erased.end(), 16, 0xFF);
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0B, {4}), erased);

  // Input noise of inputs 0 and 1: -59.5 dB and -65.0 dB.
  EXPECT_EQ(host.Query(CMD_DSP, 0x27, {0, 1}), (Bytes{0, 1, 40, 5, 35, 0}));
}

// Covers the items whose set and query encodings differ. Code that sends a query's bytes back as a
// set would change these values.
TEST(SimReplies, LevelsVolumeAndQTravelAsTheHostExpects) {
  Host host;
  host.Set(CMD_DSP, 0x08, {0, 0, 0, 0, 0x0C});  // attenuation 12 dB
  // The host sends attenuation as a positive number and reads back a signed level: 12 becomes -12,
  // which is 0xF4 as a byte.
  EXPECT_EQ(host.Query(CMD_DSP, 0x08, {0, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0xF4}));
  host.Set(CMD_DSP, 0x02, {11});  // 6 - (-5)
  // The volume is sent as its distance below +6 dB, so 11 is stored as 6 - 11 = -5 and answered as
  // 0xFB.
  EXPECT_EQ(host.Query(CMD_DSP, 0x02, {}), Bytes{0xFB});
  // Q 1.41 goes out as 1 and the tenths digit 4 and comes back as 1.40; gain -3.5 as 14, 5.
  host.Set(CMD_DSP, 0x06, {0, 0, 2, 4, 0x03, 0xE8, 0x01, 0x04, 0x0E, 0x05});
  // The tenths digit 4 is widened to 40 hundredths (0x28), so Q changes its form between set and
  // query. Gain keeps its form: 14.5 less the offset of 18 is -3.5 dB.
  EXPECT_EQ(host.Query(CMD_DSP, 0x06, {0, 0, 2, 4, 4}), (Bytes{0, 0, 2, 4, 4, 0x03, 0xE8, 0x01, 0x28, 0x0E, 0x05}));
}

// A band takes 6 bytes after a 5-byte header. Eight bands make 53 data bytes; a ninth would make
// 59, more than the 57 that fill a 64-byte report, hence the split into portions.
TEST(SimReplies, LongQueriesComeInPortionsThatFitOneFrame) {
  Host host;
  const auto replies = host.Exchange(CMD_DSP, 0x06, OP_GET, {0, 0, 0, 0, 30});
  ASSERT_EQ(replies.size(), 4u);  // 8 + 8 + 8 + 7 bands
  // Tracks the first band the next portion must start with, so a gap, an overlap or a wrong order
  // between portions fails at the reply where it happens.
  int next = 0;
  for (const Reply& r : replies) {
    ASSERT_GE(r.data.size(), 5u);
    EXPECT_EQ(r.data[3], next);
    // A portion repeats the header with its own first and last band in place of the requested
    // range, and its size must match that narrower range.
    EXPECT_EQ(r.data.size(), 5u + 6u * (r.data[4] - r.data[3] + 1u));
    EXPECT_LE(r.data.size(), device::kMaxFrameData);
    next = r.data[4] + 1;
  }
  // The last portion must end at band 30, so the 31 requested bands are covered without a missing
  // tail.
  EXPECT_EQ(next, 31);
  // The default band 30 sits at 20 kHz with Q 5.80 and 0 dB.
  EXPECT_EQ(Bytes(replies.back().data.end() - 6, replies.back().data.end()), (Bytes{0x4E, 0x20, 5, 80, 18, 0}));
}

// One settable item: how to set it, how to ask, and what the answer must be, for scene s.
struct RoundTrip {
  // The payloads are functions of the scene number, so one table serves both the live settings and
  // a stored scene. They are plain function pointers, which means the lambdas in the table must
  // not capture anything.
  const char* name;
  uint8_t group, sub;
  Bytes (*set)(uint8_t s);
  Bytes (*get)(uint8_t s);
  Bytes (*reply)(uint8_t s);
};

// The items run in this order on one host, and each is read back straight after its set, so a
// later item may overwrite what an earlier one left. The link entry couples outputs 0 and 1, yet
// the bypass entry after it expects 1 and 0 on them: a link copies when it is set and does not
// mirror later edits.
const RoundTrip kSceneItems[] = {
    {"low-pass", CMD_DSP, 0x05, [](uint8_t s) { return Bytes{s, 0, 2, 1, 2, 0x07, 0xD0, 4}; },
     [](uint8_t s) {
       // The set names one filter by a selector, 1 for low-pass and 2 for high-pass, but the query
       // takes an output range and returns both filters, high-pass first. Here the high-pass part
       // still shows its default: type 1, 20 Hz, slope 0.
       return Bytes{s, 0, 2, 2};
     },
     [](uint8_t s) { return Bytes{s, 0, 2, 2, 1, 0x00, 0x14, 0, 2, 0x07, 0xD0, 4}; }},
    {"high-pass", CMD_DSP, 0x05, [](uint8_t s) { return Bytes{s, 0, 7, 2, 3, 0x00, 0x50, 2}; },
     [](uint8_t s) {
       // The mirror case: the high-pass part comes back as set, at 80 Hz, while the low-pass part
       // stays at its default of 20000 Hz (0x4E20).
       return Bytes{s, 0, 7, 7};
     },
     [](uint8_t s) { return Bytes{s, 0, 7, 7, 3, 0x00, 0x50, 2, 1, 0x4E, 0x20, 0}; }},
    {"eq band", CMD_DSP, 0x06, [](uint8_t s) { return Bytes{s, 0, 6, 10, 0x00, 0xC8, 2, 5, 0x0C, 0x03}; },
     [](uint8_t s) {
       // The set addresses a single band, the query a first and last band, so 10 appears twice
       // here. Band 10 is the last one output 6 has. Q 2.5 comes back as 2 and 50 hundredths.
       return Bytes{s, 0, 6, 10, 10};
     },
     [](uint8_t s) { return Bytes{s, 0, 6, 10, 10, 0x00, 0xC8, 2, 50, 0x0C, 0x03}; }},
    {"delay", CMD_DSP, 0x07, [](uint8_t s) { return Bytes{s, 0, 6, 7, 15, 0x00, 0x00, 0, 0x03, 0xE7}; },
     [](uint8_t s) {
       return Bytes{s, 0, 6, 7};
     },
     [](uint8_t s) { return Bytes{s, 0, 6, 7, 15, 0x00, 0x00, 0, 0x03, 0xE7}; }},
    {"trim", CMD_DSP, 0x08, [](uint8_t s) { return Bytes{s, 0, 3, 5, 60, 0, 3}; },
     [](uint8_t s) {
       // Three outputs in one frame: attenuations 60, 0 and 3 come back as the signed levels -60,
       // 0 and -3 (0xC4, 0, 0xFD).
       return Bytes{s, 0, 3, 5};
     },
     [](uint8_t s) { return Bytes{s, 0, 3, 5, 0xC4, 0, 0xFD}; }},
    {"mute", CMD_DSP, 0x09, [](uint8_t s) { return Bytes{s, 0, 0, 7, 1, 0, 1, 0, 1, 0, 1, 1}; },
     [](uint8_t s) {
       return Bytes{s, 0, 0, 7};
     },
     [](uint8_t s) { return Bytes{s, 0, 0, 7, 1, 0, 1, 0, 1, 0, 1, 1}; }},
    {"phase", CMD_DSP, 0x0A, [](uint8_t s) { return Bytes{s, 0, 1, 2, 1, 1}; },
     [](uint8_t s) {
       return Bytes{s, 0, 1, 2};
     },
     [](uint8_t s) { return Bytes{s, 0, 1, 2, 1, 1}; }},
    {"mix", CMD_DSP, 0x0B, [](uint8_t s) { return Bytes{s, 4, 0, 1, 0x03, 0x30}; },
     [](uint8_t s) {
       return Bytes{s, 4, 0, 1};
     },
     [](uint8_t s) { return Bytes{s, 4, 0, 1, 0x03, 0x30}; }},
    {"speaker type", CMD_DSP, 0x0D,
     [](uint8_t s) {
       return Bytes{s, 0, 4, 4, 24};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 4, 4};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 4, 4, 24};
     }},
    {"link", CMD_DSP, 0x0E, [](uint8_t s) { return Bytes{s, 1, 3, 0, 1, 2, 3, 6, 7}; },
     [](uint8_t s) { return Bytes{s}; }, [](uint8_t s) { return Bytes{s, 1, 0x01, 0x23, 0x67, 0xFF}; }},
    {"lock", CMD_DSP, 0x0F,
     [](uint8_t s) {
       return Bytes{s, 1};
     },
     [](uint8_t s) { return Bytes{s}; },
     [](uint8_t s) {
       return Bytes{s, 1};
     }},
    {"all bypass", CMD_DSP, 0x10,
     [](uint8_t s) {
       // The set carries one flag and no channel range. The query does name a range, outputs 0 to
       // 1, and must find the flag on both.
       return Bytes{s, 2, 1};
     },
     [](uint8_t s) {
       return Bytes{s, 2, 0, 1};
     },
     [](uint8_t s) { return Bytes{s, 2, 0, 1, 1, 1}; }},
    {"peq bypass", CMD_DSP, 0x12, [](uint8_t s) { return Bytes{s, 0, 0, 1, 1, 0}; },
     [](uint8_t s) {
       return Bytes{s, 0, 0, 1};
     },
     [](uint8_t s) { return Bytes{s, 0, 0, 1, 1, 0}; }},
    {"input trim", CMD_DSP, 0x20, [](uint8_t s) { return Bytes{s, 1, 0, 5, 0xFA, 0, 1, 2, 3, 4}; },
     [](uint8_t s) {
       // Input trims travel as signed bytes both ways, so 0xFA (-6) comes back unchanged; the
       // output trim flips the sign between set and query.
       return Bytes{s, 1, 0, 5};
     },
     [](uint8_t s) { return Bytes{s, 1, 0, 5, 0xFA, 0, 1, 2, 3, 4}; }},
    {"input mute", CMD_DSP, 0x21, [](uint8_t s) { return Bytes{s, 1, 2, 3, 1, 1}; },
     [](uint8_t s) {
       return Bytes{s, 1, 2, 3};
     },
     [](uint8_t s) { return Bytes{s, 1, 2, 3, 1, 1}; }},
    {"input phase", CMD_DSP, 0x22,
     [](uint8_t s) {
       return Bytes{s, 5, 5, 5, 1};
     },
     [](uint8_t s) {
       return Bytes{s, 5, 5, 5};
     },
     [](uint8_t s) {
       return Bytes{s, 5, 5, 5, 1};
     }},
    {"input eq", CMD_DSP, 0x23,
     [](uint8_t s) { return Bytes{s, 1, 3, 9, 10, 0x01, 0xF4, 0, 7, 20, 0, 0x00, 0x64, 9, 9, 0, 1}; },
     [](uint8_t s) {
       // Unlike the output EQ, this set takes a band range, so bands 9 and 10 share one frame. Q
       // digits 7 and 9 come back as 70 and 90 hundredths.
       return Bytes{s, 1, 3, 9, 10};
     },
     [](uint8_t s) { return Bytes{s, 1, 3, 9, 10, 0x01, 0xF4, 0, 70, 20, 0, 0x00, 0x64, 9, 90, 0, 1}; }},
    {"input mix trim", CMD_DSP, 0x24, [](uint8_t s) { return Bytes{s, 2, 1, 2, 4, 10, 20, 0xE2}; },
     [](uint8_t s) {
       return Bytes{s, 2, 1, 2, 4};
     },
     [](uint8_t s) { return Bytes{s, 2, 1, 2, 4, 10, 20, 0xE2}; }},
    {"trim link", CMD_DSP, 0x30,
     [](uint8_t s) {
       // The set lists a pair count and then the channels one per byte. The reply has four fixed
       // slots with a pair packed into each byte, so (6, 7) becomes 0x67 and unused slots read
       // 0xFF.
       return Bytes{s, 1, 1, 6, 7};
     },
     [](uint8_t s) { return Bytes{s}; }, [](uint8_t s) { return Bytes{s, 1, 0x67, 0xFF, 0xFF, 0xFF}; }},
    {"delay link", CMD_DSP, 0x31,
     [](uint8_t s) {
       // The reversed pair (1, 0) shows that the first channel lands in the high half of the byte:
       // 0x10, not 0x01.
       return Bytes{s, 1, 1, 1, 0};
     },
     [](uint8_t s) { return Bytes{s}; }, [](uint8_t s) { return Bytes{s, 1, 0x10, 0xFF, 0xFF, 0xFF}; }},
    {"solo", CMD_DSP, 0x34,
     [](uint8_t s) {
       return Bytes{s, 0, 5, 5, 1};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 5, 5};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 5, 5, 1};
     }},
    {"mix type", CMD_DSP, 0x36,
     [](uint8_t s) {
       // This item belongs to no channel range: the byte after the scene number selects the entry
       // and a single value follows.
       return Bytes{s, 3, 2};
     },
     [](uint8_t s) {
       return Bytes{s, 3};
     },
     [](uint8_t s) {
       return Bytes{s, 3, 2};
     }},
    {"hpf q mode", CMD_DSP, 0x37, [](uint8_t s) { return Bytes{s, 0, 0, 2, 1, 2, 3}; },
     [](uint8_t s) {
       return Bytes{s, 0, 0, 2};
     },
     [](uint8_t s) { return Bytes{s, 0, 0, 2, 1, 2, 3}; }},
    {"lpf q mode", CMD_DSP, 0x38,
     [](uint8_t s) {
       return Bytes{s, 0, 7, 7, 2};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 7, 7};
     },
     [](uint8_t s) {
       return Bytes{s, 0, 7, 7, 2};
     }},
};

// The parameter is the scene byte put into the commands: 0 addresses the live settings, other
// numbers the working copy of a stored scene.
class SimSceneRoundTrip : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SimSceneRoundTrip, EverySceneItemReadsBackAsSet) {
  const uint8_t scene = GetParam();
  Host host;
  // SCOPED_TRACE puts the item's name into a failure message, which the shared EXPECT line could
  // not otherwise tell.
  for (const RoundTrip& item : kSceneItems) {
    SCOPED_TRACE(item.name);
    host.Set(item.group, item.sub, item.set(scene));
    EXPECT_EQ(host.Query(item.group, item.sub, item.get(scene)), item.reply(scene));
  }
  // The other copy is untouched: a stored scene's edits stay out of the live settings and back.
  const uint8_t other = scene == 0 ? 3 : 0;
  const sim::SceneSettings defaults = sim::DefaultScene();
  const sim::ProcessorState st = host.Vp().State();
  // A run on scene 0 inspects the working copy of scene 3, and the run on scene 3 inspects live.
  // Comparing with the defaults works because this test neither saves nor loads, so the other copy
  // should still be as created.
  EXPECT_EQ(other == 0 ? st.live : st.scenes.working[other], defaults);
}

INSTANTIATE_TEST_SUITE_P(LiveAndStored, SimSceneRoundTrip, ::testing::Values(uint8_t{0}, uint8_t{3}),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the results are "Live" and "Scene3".
                           return info.param == 0 ? std::string("Live") : "Scene" + std::to_string(info.param);
                         });

// These items belong to the unit, so their payloads carry no scene byte and no table of functions
// is needed.
TEST(SimReplies, UnitItemsReadBackAsSet) {
  struct Item {
    const char* name;
    uint8_t group, sub;
    Bytes set, get, reply;
  };
  // The password entry is two length-prefixed strings, the password and its remark. The empty one
  // comes after it on purpose of order: on the same host it must replace the longer strings rather
  // than leave remains. Main volume 66 becomes 6 - 66 = -60 (0xC4), while the subwoofer volume is
  // signed both ways.
  const Item items[] = {
      {"source", CMD_DSP, 0x01, {5}, {}, {5}},
      {"main volume", CMD_DSP, 0x02, {66}, {}, {0xC4}},  // -60 dB
      {"subwoofer volume", CMD_DSP, 0x03, {0xFA}, {}, {0xFA}},
      {"main mute", CMD_DSP, 0x04, {1}, {}, {1}},
      {"threshold", CMD_DSP, 0x26, {0xCE}, {0, 0}, {0xCE}},
      {"remote channel", CMD_DSP, 0x32, {0x01, 0x02}, {}, {0x01, 0x02}},
      {"speaker config", CMD_DSP, 0x35, {3}, {}, {3}},
      {"factory preset", CMD_DSP, 0x39, {2}, {}, {2}},
      {"setup mode", CMD_DSP, 0x3A, {1}, {}, {1}},
      {"password", CMD_MCU, 0x0D, {4, 'a', 'b', 'c', 'd', 2, 'h', 'i'}, {}, {4, 'a', 'b', 'c', 'd', 2, 'h', 'i'}},
      {"empty password", CMD_MCU, 0x0D, {0, 0}, {}, {0, 0}},
      {"power-off time", CMD_MCU, 0x91, {0x0B, 0xB8}, {}, {0x0B, 0xB8}},
      {"ktv mic", CMD_KTV, 1, {70}, {}, {70}},
      {"ktv music", CMD_KTV, 2, {50}, {}, {50}},
      {"ktv howling", CMD_KTV, 3, {1}, {}, {1}},
      {"ktv echo level", CMD_KTV, 4, {9}, {}, {9}},
      {"ktv echo delay", CMD_KTV, 5, {0x01, 0x2C}, {}, {0x01, 0x2C}},
      {"ktv reverb level", CMD_KTV, 6, {4}, {}, {4}},
      {"ktv reverb time", CMD_KTV, 7, {8}, {}, {8}},
      {"ktv voice changer", CMD_KTV, 8, {2}, {}, {2}},
      {"ktv bass", CMD_KTV, 9, {0xFA}, {}, {0xFA}},
      {"ktv treble", CMD_KTV, 10, {0xFE}, {}, {0xFE}},
  };
  Host host;
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    host.Set(item.group, item.sub, item.set);
    EXPECT_EQ(host.Query(item.group, item.sub, item.get), item.reply);
  }
}

TEST(SimReplies, FixedAnswers) {
  Host host;
  // A count comes first, then that many source numbers, 0 to 6. This agrees with the refusal of
  // source 7 among the bad-input cases.
  EXPECT_EQ(host.Query(CMD_DSP, 0x00, {}), (Bytes{7, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(host.Query(CMD_MCU, 0x0B, {}), (Bytes{24, 11, 30, 1}));
  EXPECT_EQ(host.Query(CMD_MCU, 0x0C, {}), Bytes{3});
  // No scene has been saved or loaded on this host, so the current scene reads as 0.
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0E, {}), Bytes{0});
  // The host announcing itself gets no answer.
  EXPECT_TRUE(host.Exchange(CMD_MCU, 0x1F, OP_SET, {1}).empty());
}

TEST(SimReplies, PeqResetRestoresTheBandsOfTheNamedChannels) {
  Host host;
  // Both outputs must leave their defaults first; otherwise a reset that did nothing would pass.
  host.Set(CMD_DSP, 0x06, {0, 0, 1, 0, 0x03, 0xE8, 1, 4, 21, 5});
  host.Set(CMD_DSP, 0x06, {0, 0, 2, 0, 0x03, 0xE8, 1, 4, 21, 5});
  EXPECT_EQ(host.Query(CMD_DSP, 0x11, {0, 0, 1, 2}), (Bytes{0, 0, 1, 2, 0, 0}));
  host.Set(CMD_DSP, 0x11, {0, 0, 1, 2});
  // The last byte of the answer turns from 0 to 1 once the reset has been carried out, which is
  // why the same query is made before and after it.
  EXPECT_EQ(host.Query(CMD_DSP, 0x11, {0, 0, 1, 2}), (Bytes{0, 0, 1, 2, 0, 1}));
  EXPECT_EQ(host.Query(CMD_DSP, 0x06, {0, 0, 2, 0, 0}), (Bytes{0, 0, 2, 0, 0, 0x00, 0x14, 5, 80, 18, 0}));
}

// ---- links ----

// Linking copies each pair (from, to) the way the host's screen shows it: bands as far as both
// channels carry them, both filters, the EQ bypass and the level; the rest stays the partner's.
TEST(SimLinks, LinkingCopiesEachPairFromItsFirstChannelToItsSecond) {
  // Builds a scene in which neighbouring outputs differ, so a copy from the wrong channel or in
  // the wrong direction is visible. Gains are 2 * ch + b % 3: at band 0, output 0 has 0 and output
  // 1 has 2. Delay, mute and type are varied as well because a link must leave them alone.
  auto distinct = [] {
    sim::SceneSettings s = sim::DefaultScene();
    for (int ch = 0; ch < sim::kOutputCount; ++ch) {
      sim::OutputChannel& o = s.outputs[ch];
      o.level = static_cast<int8_t>(-3 * ch);
      o.hpType = static_cast<uint8_t>(ch % 3), o.hpFreq = static_cast<uint16_t>(40 + ch), o.hpSlope = 1;
      o.lpType = 2, o.lpFreq = static_cast<uint16_t>(9000 + ch), o.lpSlope = static_cast<uint8_t>(ch % 4);
      o.peqBypass = static_cast<uint8_t>(ch % 2);
      o.delayMs = static_cast<uint8_t>(ch), o.mute = static_cast<uint8_t>(ch % 2), o.type = static_cast<uint8_t>(ch + 1);
      for (int b = 0; b < sim::kMaxOutputBands; ++b) o.eq[b].gain = static_cast<uint8_t>(ch * 2 + b % 3);
    }
    return s;
  };
  // The expected copies are listed apart from the pairs sent, since an unlink command still
  // carries its pairs but must copy nothing.
  struct Case {
    const char* name;
    uint8_t scene, link;
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::pair<int, int>> copied;  // (from, to) expected
  };
  const Case cases[] = {
      {"left to right", 0, 1, {{0, 1}, {2, 3}, {6, 7}}, {{0, 1}, {2, 3}, {6, 7}}},
      {"right to left", 0, 1, {{1, 0}, {7, 6}}, {{1, 0}, {7, 6}}},
      {"31 bands onto 11", 0, 1, {{0, 6}}, {{0, 6}}},
      {"11 bands onto 31", 0, 1, {{6, 0}}, {{6, 0}}},
      {"a stored scene", 3, 1, {{4, 5}}, {{4, 5}}},
      {"unlinking copies nothing", 0, 0, {{0, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    sim::ProcessorState st = host.Vp().State();
    // Live and scene 3 start out identical, so one set of expected values serves whichever copy
    // the command addresses.
    st.live = distinct();
    st.scenes.working[3] = distinct();
    host.Vp().SetState(st);
    // The payload is scene, link flag, pair count, then two bytes per pair. The count must match
    // the bytes that follow, or the frame is refused.
    Bytes cmd{c.scene, c.link, static_cast<uint8_t>(c.pairs.size())};
    for (auto [from, to] : c.pairs) cmd.insert(cmd.end(), {static_cast<uint8_t>(from), static_cast<uint8_t>(to)});
    host.Set(CMD_DSP, 0x0E, cmd);
    const sim::ProcessorState after = host.Vp().State();
    // This reference points into the local snapshot, so that snapshot has to stay alive through
    // the loop below.
    const sim::SceneSettings& got = c.scene == 0 ? after.live : after.scenes.working[c.scene];
    const sim::SceneSettings before = distinct();
    for (int to = 0; to < sim::kOutputCount; ++to) {
      SCOPED_TRACE(to);
      // Stays -1 for an output that received nothing. Its own earlier values then act as the
      // source, so the same checks also prove that unlinked outputs kept their settings.
      int from = -1;
      for (auto [f, t] : c.copied)
        if (t == to) from = f;
      const sim::OutputChannel& o = got.outputs[to];
      const sim::OutputChannel& own = before.outputs[to];
      const sim::OutputChannel& src = from >= 0 ? before.outputs[from] : own;
      EXPECT_EQ(o.level, src.level);
      EXPECT_EQ(std::tie(o.hpType, o.hpFreq, o.hpSlope, o.lpType, o.lpFreq, o.lpSlope),
                std::tie(src.hpType, src.hpFreq, src.hpSlope, src.lpType, src.lpFreq, src.lpSlope));
      EXPECT_EQ(o.peqBypass, src.peqBypass);
      // Output 0 carries 31 bands and output 6 carries 11. Linking either way copies bands 0 to
      // 10; from 6 to 0, bands 11 to 30 remain those of output 0. Without a copy the count is 0
      // and all bands are compared with the output's own.
      const int shared = from >= 0 ? std::min(sim::OutputBandCount(from), sim::OutputBandCount(to)) : 0;
      for (int b = 0; b < sim::kMaxOutputBands; ++b) EXPECT_EQ(o.eq[b], b < shared ? src.eq[b] : own.eq[b]) << b;
      EXPECT_EQ(std::tie(o.delayMs, o.mute, o.phase, o.type), std::tie(own.delayMs, own.mute, own.phase, own.type));
    }
  }
}

// ---- scene storage ----

TEST(SimScenes, SaveLoadSelectAndDelete) {
  Host host;
  // Live gets a delay, is named and saved as scene 2.
  host.Set(CMD_DSP, 0x07, {0, 0, 0, 0, 3, 0x00, 0x10});
  host.Set(CMD_FLASH, 0x0B, {2, 4, 'C', 'l', 'u', 'b'});
  // With a second byte of 0 the save takes the live settings, so the delay set on scene 0 appears
  // under scene 2 below.
  EXPECT_EQ(host.Exchange(CMD_FLASH, 0x08, OP_SET, {2, 0}),
            (std::vector<Reply>{{CMD_FLASH, 0x08, OP_ACK, {ACK_READY, 2}}}));
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0E, {}), Bytes{2});
  Bytes name{2, 'C', 'l', 'u', 'b'};
  // A short name is padded with zeros to 16 bytes, 17 with the scene number in front, unlike an
  // erased name, which is filled with 0xFF.
  name.resize(17, 0);
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0B, {2}), name);
  EXPECT_EQ(host.Query(CMD_DSP, 0x07, {2, 0, 0, 0}), (Bytes{2, 0, 0, 0, 3, 0x00, 0x10}));

  // Live changes; loading scene 2 brings the saved delay back.
  host.Set(CMD_DSP, 0x07, {0, 0, 0, 0, 9, 0x00, 0x00});
  // The payload is source, then destination: slot 2 into live (0).
  host.Set(CMD_FLASH, 0x09, {2, 0});
  EXPECT_EQ(host.Query(CMD_DSP, 0x07, {0, 0, 0, 0}), (Bytes{0, 0, 0, 0, 3, 0x00, 0x10}));

  // Edits addressed to scene 2 that are not saved are dropped when the scene is selected again.
  host.Set(CMD_DSP, 0x09, {2, 0, 0, 0, 1});
  EXPECT_EQ(host.Query(CMD_DSP, 0x09, {2, 0, 0, 0}), (Bytes{2, 0, 0, 0, 1}));
  // With 255 as the destination the stored scene replaces the slot's working copy, which discards
  // the unsaved mute.
  host.Set(CMD_FLASH, 0x09, {2, 255});
  EXPECT_EQ(host.Query(CMD_DSP, 0x09, {2, 0, 0, 0}), (Bytes{2, 0, 0, 0, 0}));

  // A whole-device push writes scene 5 by number and commits it with its name.
  host.Set(CMD_DSP, 0x0D, {5, 0, 0, 0, 9});
  host.Set(CMD_FLASH, 0x0B, {5, 1, 'Z'});
  // With a second byte of 1 the save commits slot 5's own working copy instead of live. That is
  // why scene 5 keeps type 9 while live still answers 6.
  EXPECT_EQ(host.Exchange(CMD_FLASH, 0x08, OP_SET, {5, 1}),
            (std::vector<Reply>{{CMD_FLASH, 0x08, OP_ACK, {ACK_READY, 5}}}));
  host.Set(CMD_FLASH, 0x09, {5, 255});
  EXPECT_EQ(host.Query(CMD_DSP, 0x0D, {5, 0, 0, 0}), (Bytes{5, 0, 0, 0, 9}));
  EXPECT_EQ(host.Query(CMD_DSP, 0x0D, {0, 0, 0, 0}), (Bytes{0, 0, 0, 0, 6}));  // live untouched
  // Scenes 2 and 5 hold bits 1 and 4: 2 + 16 = 18 = 0x12. Deleting scene 2 later leaves 0x10.
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x00, 0x12}));

  // Deleting erases the slot and says which.
  EXPECT_EQ(host.Exchange(CMD_FLASH, 0x0A, OP_SET, {2}),
            (std::vector<Reply>{{CMD_FLASH, 0x0A, OP_ACK, {ACK_READY, 2}}}));
  Bytes erased{2};
  erased.insert(erased.end(), 16, 0xFF);
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0B, {2}), erased);
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x00, 0x10}));
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0E, {}), Bytes{0});
  // Deleting also resets the slot's working copy, so the delay saved earlier reads as the default
  // 0.
  EXPECT_EQ(host.Query(CMD_DSP, 0x07, {2, 0, 0, 0}), (Bytes{2, 0, 0, 0, 0, 0x00, 0x00}));
}

TEST(SimScenes, ReadSceneCopiesBetweenSlots) {
  Host host;
  // A phase of 1 on output 1 is the marker followed through the copies; the default is 0, as the
  // copy from the erased slot shows.
  host.Set(CMD_DSP, 0x0A, {0, 0, 1, 1, 1});
  host.Set(CMD_FLASH, 0x0B, {2, 1, 'A'});
  host.Exchange(CMD_FLASH, 0x08, OP_SET, {2, 0});
  // Slot to slot takes the name and the stored mark along.
  host.Set(CMD_FLASH, 0x09, {2, 4});
  EXPECT_EQ(host.Query(CMD_DSP, 0x0A, {4, 0, 1, 1}), (Bytes{4, 0, 1, 1, 1}));
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0B, {4})[1], 'A');
  // Scenes 2 and 4 are now marked: 2 + 8 = 0x0A, although slot 4 was never saved directly.
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x00, 0x0A}));
  // An erased slot copied over a stored one erases it.
  host.Set(CMD_FLASH, 0x09, {7, 4});
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x00, 0x02}));
  EXPECT_EQ(host.Query(CMD_DSP, 0x0A, {4, 0, 1, 1}), (Bytes{4, 0, 1, 1, 0}));
  // Live into a slot.
  host.Set(CMD_FLASH, 0x09, {0, 6});
  EXPECT_EQ(host.Query(CMD_DSP, 0x0A, {6, 0, 1, 1}), (Bytes{6, 0, 1, 1, 1}));
  // Copying live into slot 6 marks it as stored without a save command: 2 + 32 = 0x22.
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0x00, 0x22}));
}

TEST(SimScenes, SaveAndDeleteOfSlotsThatDoNotExistAreRefused) {
  Host host;
  // The slots run from 1 to 10, so 0 and 11 are the nearest numbers outside and 255 is the
  // extreme. The refusal is still an answer that echoes the number, whereas malformed frames get
  // silence.
  for (uint8_t k : {0, 11, 255}) {
    EXPECT_EQ(host.Exchange(CMD_FLASH, 0x08, OP_SET, {k, 0}),
              (std::vector<Reply>{{CMD_FLASH, 0x08, OP_ACK, {ACK_NOT_READY, k}}}));
    EXPECT_EQ(host.Exchange(CMD_FLASH, 0x0A, OP_SET, {k}),
              (std::vector<Reply>{{CMD_FLASH, 0x0A, OP_ACK, {ACK_NOT_READY, k}}}));
  }
  EXPECT_EQ(host.Query(CMD_FLASH, 0x0F, {}), (Bytes{0, 0}));
}

// ---- bad input: no answer, no change, no crash ----

TEST(SimBadInput, RefusedFramesGetNoAnswerAndChangeNothing) {
  struct Case {
    const char* name;
    uint8_t group, sub, op;
    Bytes data;
  };
  // Many cases sit one step past a limit, with numbers counted from 0: output 8 of eight, band 31
  // of 31, input 6 of six. Others have counts or ranges that disagree with the data length.
  // Accepting part of such a frame would show up as a changed state or an answer.
  const Case cases[] = {
      {"unknown group", 0x05, 0x01, OP_SET, {1}},
      {"unknown dsp sub", CMD_DSP, 0x50, OP_SET, {1}},
      {"unknown op", CMD_DSP, 0x09, 0x77, {0, 0, 0, 0, 1}},
      {"reply op from the host", CMD_DSP, 0x09, OP_DATA, {0, 0, 0, 0, 1}},
      {"channel past the outputs", CMD_DSP, 0x09, OP_SET, {0, 0, 7, 8, 1, 1}},
      {"range backwards", CMD_DSP, 0x09, OP_SET, {0, 0, 3, 2}},
      {"range longer than its data", CMD_DSP, 0x09, OP_SET, {0, 0, 0, 7, 1}},
      {"range shorter than its data", CMD_DSP, 0x09, OP_SET, {0, 0, 0, 0, 1, 1}},
      {"scene past the store", CMD_DSP, 0x09, OP_SET, {11, 0, 0, 0, 1}},
      {"source past the table", CMD_DSP, 0x09, OP_SET, {0, 7, 0, 0, 1}},
      {"band 31 of a 31-band output", CMD_DSP, 0x06, OP_SET, {0, 0, 0, 31, 0x03, 0xE8, 1, 4, 21, 5}},
      {"band 11 of an 11-band output", CMD_DSP, 0x06, OP_SET, {0, 0, 6, 11, 0x03, 0xE8, 1, 4, 21, 5}},
      {"Q tenths not a digit", CMD_DSP, 0x06, OP_SET, {0, 0, 0, 0, 0x03, 0xE8, 1, 40, 21, 5}},
      {"filter neither low nor high", CMD_DSP, 0x05, OP_SET, {0, 0, 0, 3, 1, 0x03, 0xE8, 2}},
      {"input past the inputs", CMD_DSP, 0x21, OP_SET, {0, 0, 6, 6, 1}},
      {"input eq band past 11", CMD_DSP, 0x23, OP_SET, {0, 0, 0, 11, 11, 0x03, 0xE8, 1, 4, 21, 5}},
      {"mix trim output past 8", CMD_DSP, 0x24, OP_SET, {0, 0, 0, 7, 8, 1, 1}},
      {"link pair past the outputs", CMD_DSP, 0x0E, OP_SET, {0, 1, 1, 0, 8}},
      {"more link pairs than fit", CMD_DSP, 0x0E, OP_SET, {0, 1, 5, 0, 1, 2, 3, 4, 5, 6, 7, 1, 0}},
      {"link count beyond its data", CMD_DSP, 0x0E, OP_SET, {0, 1, 2, 0, 1}},
      {"peq reset of channel 8", CMD_DSP, 0x11, OP_SET, {0, 0, 1, 8}},
      {"scene name of scene 0", CMD_FLASH, 0x0B, OP_SET, {0, 1, 'A'}},
      {"scene name of 17 bytes",
       CMD_FLASH,
       0x0B,
       OP_SET,
       {1, 17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"read scene from slot 11", CMD_FLASH, 0x09, OP_SET, {11, 0}},
      {"read scene into slot 12", CMD_FLASH, 0x09, OP_SET, {1, 12}},
      {"password longer than 12", CMD_MCU, 0x0D, OP_SET, {13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}},
      {"remark length beyond its data", CMD_MCU, 0x0D, OP_SET, {1, 'a', 5, 'b'}},
      {"ktv item 11", CMD_KTV, 11, OP_SET, {1}},
      {"upgrade block without a transfer", CMD_FLASH, 0x04, OP_SET, {0, 0, 0, 0, 1, 0xAB}},
      {"query of channel 8", CMD_DSP, 0x07, OP_GET, {0, 0, 8, 8}},
      {"query of band 31", CMD_DSP, 0x06, OP_GET, {0, 0, 0, 0, 31}},
      {"noise of input 6", CMD_DSP, 0x27, OP_GET, {0, 6}},
      {"name of scene 11", CMD_FLASH, 0x0B, OP_GET, {11}},
      {"calibration eq band 11", CMD_DSP, 0x16, OP_GET, {0, 0, 11}},
      {"spectrum point 121", CMD_DSP, 0x1A, OP_GET, {0, 120, 121}},
  };
  // One host takes all the cases and the state is compared once at the end. An unexpected answer
  // is therefore traced to its case by name, but an unexpected change is not.
  Host host;
  const sim::ProcessorState before = host.Vp().State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(host.Exchange(c.group, c.sub, c.op, c.data).empty());
  }
  const sim::ProcessorState after = host.Vp().State();
  EXPECT_EQ(after.live, before.live);
  EXPECT_EQ(after.scenes.working, before.scenes.working);
  EXPECT_EQ(after.scenes.workingName, before.scenes.workingName);
  EXPECT_EQ(after.unit.password, before.unit.password);
  EXPECT_EQ(after.unit.ktv, before.unit.ktv);
}

TEST(SimBadInput, BrokenFramesAreIgnored) {
  Host host;
  // A valid mute command to break in one place at a time. In a report to the device the frame
  // starts at index 1, so the head is at 1 and 2 and the length at 3.
  auto report = simtest::Report(CMD_DSP, 0x09, OP_SET, {0, 0, 0, 0, 1});
  Bytes bad(report.begin(), report.end());
  bad[11] = static_cast<uint8_t>(bad[11] + 1);  // checksum off by one
  EXPECT_TRUE(host.SendRaw(bad));
  Bytes noHead(report.begin(), report.end());
  noHead[1] = 0xAB;
  EXPECT_TRUE(host.SendRaw(noHead));
  Bytes shortLength(report.begin(), report.end());
  // A length must cover at least group, sub and op, which makes 3 the smallest valid value.
  shortLength[3] = 2;  // L below the smallest frame
  EXPECT_TRUE(host.SendRaw(shortLength));
  Bytes pastEnd(report.begin(), report.end());
  pastEnd[3] = 0xFF;  // L reaching past the report
  EXPECT_TRUE(host.SendRaw(pastEnd));
  EXPECT_TRUE(host.SendRaw(Bytes{0x00, 0xAA}));
  // Checked once after the five sends, so a reply to any of them would still be waiting here.
  EXPECT_TRUE(host.Drain().empty());
  EXPECT_EQ(host.Vp().State().live, sim::DefaultScene());

  // Random reports never crash it (the sanitizers watch the indexing).
  uint32_t seed = 12345;
  // The generator has a fixed seed and wraps at 32 bits, so a failing run repeats exactly. Bytes
  // come from the top of the word, where a generator of this kind varies best.
  for (int i = 0; i < 20000; ++i) {
    Bytes r(device::kOutputReportSize);
    for (auto& b : r) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    // Half of them get a valid frame head, length and checksum around random contents.
    if (i % 2 == 0) {
      r[1] = 0xAA;
      r[2] = 0x55;
      // Gives lengths from 3 to 60, that is 0 to 57 data bytes. Groups come out as 1 to 7, so
      // known and unknown ones are both tried.
      r[3] = static_cast<uint8_t>(3 + r[3] % 58);
      r[4] = static_cast<uint8_t>(1 + r[4] % 7);
      // Must come after the length and group are set, since it covers both. It sums the length
      // byte and the bytes it counts, and goes right behind them: with length 60 that is index 64.
      r[3 + r[3] + 1] = device::FrameChecksum(&r[3], r[3] + 1u);
    }
    if (!host.SendRaw(r)) {
      // A random factory default or upgrade entry rebooted it: plug it back in at once.
      host.Vp().Plug();
      ASSERT_TRUE(host.Open());
    }
    // Takes out the replies so they do not pile up over the 20000 rounds.
    host.Drain();
  }
  // Starts from a fresh connection after the random frames. The final handshake checks just the
  // size, status, model and two version bytes, as proof that the device still answers.
  host.Vp().Plug();
  ASSERT_TRUE(host.Open());
  host.Vp().SetHandshakeStatus(0);
  EXPECT_EQ(host.Query(CMD_MCU, 0x08, {}).size(), 4u);
}

}  // namespace
