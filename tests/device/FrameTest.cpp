/*
 * Checks both directions of the wire format: how a command is laid out in an output report, and
 * how a byte stream is cut back into frames. A frame is AA 55, a length L, a group, L - 1 payload
 * bytes and a checksum that brings the sum from L onward to zero modulo 256. The assembler tests
 * build input with WriteFrame, or by hand where a frame must be malformed or of full size, and
 * pass it byte by byte through FeedAll. An assembler keeps its progress between bytes, so the
 * noisy-stream cases each get a new one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "device/CommandFrame.h"
#include "device/ReplyAssembler.h"

using namespace device;

TEST(CommandFrame, MainVolumeQueryIsTheKnownReport) {
  std::array<uint8_t, kOutputReportSize> report;
  ASSERT_TRUE(BuildCommandReport(report, CMD_DSP, 0x02, OP_GET, nullptr, 0));
  // L is 3 for group, sub-command and operation with no data. 0x03 + 0x01 + 0x02 + 0x66 = 0x6C, so
  // 0x94 completes 0x100.
  const std::vector<uint8_t> head = {0x00, 0xAA, 0x55, 0x03, 0x01, 0x02, 0x66, 0x94};
  EXPECT_EQ(std::vector<uint8_t>(report.begin(), report.begin() + 8), head);
  for (size_t i = 8; i < report.size(); ++i) EXPECT_EQ(report[i], 0) << "offset " << i;
}

TEST(CommandFrame, FiftySevenDataBytesPutTheChecksumLastAndFiftyEightDoNotFit) {
  std::vector<uint8_t> data(58);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  std::array<uint8_t, kOutputReportSize> report;
  ASSERT_TRUE(BuildCommandReport(report, CMD_FLASH, 0x10, OP_SET, data.data(), 57));
  // 57 data bytes plus 3 header bytes; the data fills offsets 7 to 63 and leaves 64 for the
  // checksum.
  EXPECT_EQ(report[3], 60);
  uint8_t sum = 0;
  for (size_t i = 3; i < kOutputReportSize; ++i) sum = static_cast<uint8_t>(sum + report[i]);
  EXPECT_EQ(sum, 0) << "L, header, data and the checksum at offset 64 add up to zero";
  EXPECT_EQ(report[64], FrameChecksum(report.data() + 3, 61));

  EXPECT_FALSE(BuildCommandReport(report, CMD_FLASH, 0x10, OP_SET, data.data(), 58));
}

namespace {

struct Frame {
  uint8_t group;
  std::vector<uint8_t> payload;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> FeedAll(ReplyAssembler& a, const std::vector<uint8_t>& bytes) {
  std::vector<Frame> out;
  for (uint8_t b : bytes) {
    // The payload is copied out at once, since the pointer leads into an assembler that goes on
    // taking bytes.
    if (a.Feed(b)) out.push_back({a.Group(), std::vector<uint8_t>(a.Payload(), a.Payload() + a.PayloadLen())});
  }
  return out;
}

// The second argument must begin with sub-command and operation; at() throws if either is absent.
std::vector<uint8_t> Frame7(uint8_t group, std::vector<uint8_t> payloadAfterHeader) {
  // Five bytes surround the payload: AA, 55, L, the group and the checksum.
  std::vector<uint8_t> f(payloadAfterHeader.size() + 5);
  WriteFrame(f.data(), group, payloadAfterHeader.at(0), payloadAfterHeader.at(1), payloadAfterHeader.data() + 2,
             payloadAfterHeader.size() - 2);
  return f;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(ReplyAssembler, RebuildsFramesFromNoisyStreams) {
  const auto volume = Frame7(CMD_DSP, {0x02, OP_DATA, 0x00, 0x0A});
  auto badChecksum = volume;
  badChecksum.back() = static_cast<uint8_t>(badChecksum.back() + 1);
  const auto ack = Frame7(CMD_MCU, {0x1A, OP_ACK, ACK_READY});
  // L = 0 never completes; the state runs to 64 and the byte arriving there is dropped with it.
  std::vector<uint8_t> zeroLength = {0xAA, 0x55, 0x00, 0x01};
  // 65 bytes in all, one for each state from 0 to 64; a shorter run would swallow the start of the
  // ack that follows.
  zeroLength.resize(4 + 61, 0x11);
  // L = 62 would need a 61st payload byte: dropped.
  std::vector<uint8_t> tooLong = {0xAA, 0x55, 62, 0x01};
  tooLong.resize(4 + 61, 0x22);

  const Frame volumeFrame{CMD_DSP, {0x02, OP_DATA, 0x00, 0x0A}};
  const Frame ackFrame{CMD_MCU, {0x1A, OP_ACK, ACK_READY}};

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Frame> expected;
  };
  const std::vector<Case> cases = {
      {"clean frame", volume, {volumeFrame}},
      {"garbage before and a stray byte between AA and 55",
       Concat({{0x12, 0xAA, 0x34}, std::vector<uint8_t>(volume.begin() + 1, volume.end())}),
       {volumeFrame}},
      {"repeated AA", Concat({{0xAA}, volume}), {volumeFrame}},
      {"checksum off by one, next frame in the same report still found", Concat({badChecksum, ack}), {ackFrame}},
      {"two frames back to back", Concat({volume, ack}), {volumeFrame, ackFrame}},
      {"zero length dropped, then a good frame", Concat({zeroLength, ack}), {ackFrame}},
      {"too long dropped, then a good frame", Concat({tooLong, ack}), {ackFrame}},
      {"unknown group still assembles (dispatch decides)", Frame7(0x09, {0x01, OP_DATA}), {{0x09, {0x01, OP_DATA}}}},
  };
  for (const auto& c : cases) {
    ReplyAssembler a;
    EXPECT_EQ(FeedAll(a, c.bytes), c.expected) << c.name;
  }
}

TEST(ReplyAssembler, LongestFrameFillsThePayloadExactly) {
  // L = 61: 60 payload bytes, the checksum arrives in state 64.
  std::vector<uint8_t> data(58);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x80 + i);
  std::vector<uint8_t> f = {0xAA, 0x55, 61, CMD_FLASH, 0x05, OP_DATA};
  f.insert(f.end(), data.begin(), data.end());
  // The checksum starts at L and leaves out AA 55.
  f.push_back(FrameChecksum(f.data() + 2, f.size() - 2));
  ReplyAssembler a;
  const auto frames = FeedAll(a, f);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload.size(), 60u);
  EXPECT_EQ(frames[0].payload.back(), data.back());
}

TEST(ReplyAssembler, StateSurvivesBetweenCalls) {
  const auto frame = Frame7(CMD_KTV, {0x03, OP_DATA, 0xFE});
  ReplyAssembler a;
  // The cut falls after the group, so the payload and checksum arrive in the second call.
  const std::vector<uint8_t> first(frame.begin(), frame.begin() + 4);
  const std::vector<uint8_t> second(frame.begin() + 4, frame.end());
  EXPECT_TRUE(FeedAll(a, first).empty());
  EXPECT_EQ(FeedAll(a, second), (std::vector<Frame>{{CMD_KTV, {0x03, OP_DATA, 0xFE}}}));
}
