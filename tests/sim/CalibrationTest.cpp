// The scripted auto-calibration run and the fault knobs that shape single replies.

#include <gtest/gtest.h>

#include "SimTestUtil.h"

namespace {

using device::CMD_DSP;
using device::CMD_MCU;
using device::OP_GET;
using device::OP_SET;
using simtest::Bytes;
using simtest::Host;
using simtest::Reply;

TEST(SimCalibration, ScriptedRunReportsEveryStatusAndMeasuredChannel) {
  Host host;
  host.Set(CMD_DSP, 0x1E, {7});
  host.Set(CMD_DSP, 0x13, {1, 0x00, 0x05, 0});  // measure outputs 0 and 2
  std::vector<std::pair<int, int>> seen;        // status, channel or progress
  int lastProgress = -1;
  for (int i = 0; i < 40; ++i) {
    const Bytes s = host.Query(CMD_DSP, 0x13, {});
    ASSERT_EQ(s.size(), 5u);
    const int status = s[0];
    seen.emplace_back(status, status == 7 || status == 8 ? s[1] : s[3]);
    EXPECT_GE(s[3], lastProgress);
    lastProgress = s[3];
    if (status == 10) break;
  }
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50},  {6, 60},
                                                     {7, 0}, {8, 0},  {7, 2},  {8, 2},  {9, 90}, {10, 100}};
  EXPECT_EQ(seen, expected);
  // Done stays done.
  EXPECT_EQ(host.Query(CMD_DSP, 0x13, {})[0], 10);

  // 121 spectrum points, in frames of at most 10 points, each 5 bytes.
  const auto spectrum = host.Exchange(CMD_DSP, 0x1A, OP_GET, {2, 0, 120});
  ASSERT_EQ(spectrum.size(), 13u);
  size_t points = 0;
  for (const Reply& r : spectrum) {
    EXPECT_EQ(r.data[0], 2);
    EXPECT_EQ(r.data.size(), 3u + 5u * (r.data[2] - r.data[1] + 1u));
    points += r.data[2] - r.data[1] + 1u;
  }
  EXPECT_EQ(points, 121u);
  EXPECT_EQ(Bytes(spectrum[0].data.begin() + 3, spectrum[0].data.begin() + 6), (Bytes{0x00, 0x14, 0}));  // 20 Hz

  // The host asks for the 11 EQ bands as 0-5 and 6-10.
  const Bytes eqLow = host.Query(CMD_DSP, 0x16, {2, 0, 5});
  ASSERT_EQ(eqLow.size(), 3u + 6u * 6u);
  EXPECT_EQ(host.Query(CMD_DSP, 0x16, {2, 6, 10}).size(), 3u + 6u * 5u);
  EXPECT_EQ(host.Query(CMD_DSP, 0x14, {0, 1}).size(), 2u + 2u * 2u);
  EXPECT_EQ(host.Query(CMD_DSP, 0x19, {0, 7}).size(), 2u + 8u);

  // Applying writes the computed bands into the measured outputs only.
  host.Set(CMD_DSP, 0x13, {2, 0, 0, 0});
  const Bytes band0 = host.Query(CMD_DSP, 0x06, {0, 0, 2, 0, 0});
  EXPECT_EQ(Bytes(band0.begin() + 5, band0.end()), Bytes(eqLow.begin() + 3, eqLow.begin() + 9));
  EXPECT_EQ(host.Query(CMD_DSP, 0x06, {0, 0, 1, 0, 0}), (Bytes{0, 0, 1, 0, 0, 0x00, 0x14, 5, 80, 18, 0}));
}

TEST(SimCalibration, StopEndsTheRunAndDiscardKeepsTheSettings) {
  Host host;
  host.Set(CMD_DSP, 0x13, {1, 0x00, 0x01, 0});
  EXPECT_EQ(host.Query(CMD_DSP, 0x13, {})[0], 0);
  host.Set(CMD_DSP, 0x13, {0, 0, 0, 0});
  EXPECT_EQ(host.Query(CMD_DSP, 0x13, {})[0], 12);

  host.Set(CMD_DSP, 0x13, {1, 0x00, 0x01, 0});
  while (host.Query(CMD_DSP, 0x13, {})[0] != 10) {
  }
  host.Set(CMD_DSP, 0x13, {3, 0, 0, 0});
  host.Set(CMD_DSP, 0x13, {2, 0, 0, 0});  // nothing left to apply
  EXPECT_EQ(host.Vp().State().live, sim::DefaultScene());
}

TEST(SimCalibration, FailureKnobEndsTheRunWithItsCode) {
  Host host;
  host.Vp().FailCalibration(2);
  host.Set(CMD_DSP, 0x13, {1, 0x00, 0x01, 0});
  Bytes s;
  for (int i = 0; i < 10 && (s.empty() || s[0] != 11); ++i) s = host.Query(CMD_DSP, 0x13, {});
  EXPECT_EQ(s, (Bytes{11, 0, 0, 20, 2}));
  // Nothing to apply after a failed run.
  host.Set(CMD_DSP, 0x13, {2, 0, 0, 0});
  EXPECT_EQ(host.Vp().State().live, sim::DefaultScene());
}

TEST(SimFaults, HandshakeKnobs) {
  Host host;
  host.Vp().SetModel(54);
  host.Vp().SetVersion(15, 1);
  EXPECT_EQ(host.Query(CMD_MCU, 0x08, {}), (Bytes{0x00, 54, 15, 1}));
  host.Vp().SetHandshakeStatus(0xF0);
  EXPECT_EQ(host.Query(CMD_MCU, 0x08, {}), (Bytes{0xF0, 54, 15, 1}));
}

TEST(SimFaults, DroppedCorruptedSplitAndPrefixedReplies) {
  Host host;
  host.Vp().DropNextReplies(2);
  EXPECT_TRUE(host.Exchange(CMD_MCU, 0x08, OP_SET, {}).empty());
  EXPECT_TRUE(host.Exchange(CMD_MCU, 0x08, OP_SET, {}).empty());
  EXPECT_EQ(host.Exchange(CMD_MCU, 0x08, OP_SET, {}).size(), 1u);

  // A checksum off by one: the frame is there but does not pass.
  host.Vp().CorruptNextReplies(1);
  host.Send(CMD_MCU, 0x08, OP_SET, {});
  Bytes r = host.ReadReport();
  ASSERT_EQ(r.size(), 64u);
  EXPECT_EQ(r[0], 0xAA);
  EXPECT_TRUE(simtest::ParseFrames(r).empty());
  r[10] = static_cast<uint8_t>(r[10] - 1);
  EXPECT_EQ(simtest::ParseFrames(r).size(), 1u);
  EXPECT_TRUE(host.Drain().empty());

  // Split as a device splits: the frame starts near the end of the first report (filler before
  // it) and ends at the start of the second; the two joined as they came hold the whole frame.
  host.Vp().SplitNextReplies(1);
  host.Send(CMD_MCU, 0x08, OP_SET, {});
  const Bytes first = host.ReadReport();
  const Bytes second = host.ReadReport();
  ASSERT_EQ(first.size(), 64u);
  ASSERT_EQ(second.size(), 64u);
  EXPECT_EQ(Bytes(first.begin(), first.end() - 5), Bytes(59, 0x00));
  EXPECT_EQ(Bytes(first.end() - 5, first.end()), (Bytes{0xAA, 0x55, 0x07, 0x03, 0x08}));
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 6), (Bytes{0xDD, 0x00, 0x35, 0x0F, 0x02, 0xCB}));
  EXPECT_TRUE(simtest::ParseFrames(first).empty());
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_EQ(simtest::ParseFrames(joined), (std::vector<Reply>{{0x03, 0x08, 0xDD, {0x00, 0x35, 0x0F, 0x02}}}));

  // Garbage in front of the frame, in the same report.
  host.Vp().GarbageBeforeNextReplies(1);
  host.Send(CMD_MCU, 0x08, OP_SET, {});
  r = host.ReadReport();
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 5), (Bytes{0x12, 0xAA, 0x34, 0xAA, 0x55}));
  EXPECT_EQ(simtest::ParseFrames(r).size(), 1u);
  EXPECT_TRUE(host.Drain().empty());

  // The knobs are used up: the next reply is clean.
  host.Send(CMD_MCU, 0x08, OP_SET, {});
  r = host.ReadReport();
  EXPECT_EQ(r[0], 0xAA);
  EXPECT_EQ(simtest::ParseFrames(r).size(), 1u);
}

TEST(SimFaults, GarbageBeforeAFullFrameSpillsIntoASecondReport) {
  Host host;
  host.Vp().GarbageBeforeNextReplies(1);
  // 9 calibration EQ bands: 57 data bytes, a frame that fills a report by itself.
  host.Send(CMD_DSP, 0x16, OP_GET, {0, 0, 8});
  const Bytes a = host.ReadReport();
  const Bytes b = host.ReadReport();
  ASSERT_FALSE(b.empty());
  Bytes joined(a);
  joined.insert(joined.end(), b.begin(), b.end());
  const auto frames = simtest::ParseFrames(joined);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data.size(), 57u);
}

}  // namespace
