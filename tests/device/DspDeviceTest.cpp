#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "FakeLink.h"
#include "Frames.h"
#include "LogCapture.h"
#include "device/DspDevice.h"
#include "platform/Clock.h"

using namespace device;
using namespace testsupport;
using testsupport::AckEverything;

namespace {

using Seen = DispatchRecorder::Seen;

// A closed link over a fake transport whose dispatched frames are recorded.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() { recorder.Attach(*link); }
  std::vector<Seen> Seen_() { return recorder.Get(); }

  platform::ScopedClockScale fast{0.01};  // 10 s timeouts cost 100 ms
  DispatchRecorder recorder;              // outlives the link and its sender thread
  FakeLink fl{false};
  FakeTransport* fake = &fl.fake;
  std::unique_ptr<DspDevice>& link = fl.link;
};

}  // namespace

TEST_F(LinkFixture, OpensTheProcessorByItsIdsAndCountsUnreadableStrings) {
  constexpr std::array<bool, 4> kAll{true, true, true, true};
  // A transport that cannot ask for the indexed string at all (hidraw).
  constexpr std::array<bool, 4> kNoIndexed{true, true, true, false};
  struct Case {
    std::array<bool, 4> readable;
    std::array<bool, 4> queryable;
    bool accepted;
  };
  const Case cases[] = {
      {{true, true, true, true}, kAll, true},
      {{true, true, false, false}, kAll, true},  // serial and indexed string missing: two failures
      {{true, false, false, false}, kAll, false},
      {{false, false, false, false}, kAll, false},
      {{true, true, true, false}, kNoIndexed, true},
      {{true, false, false, false}, kNoIndexed, true},  // the unasked string is no failure
      {{false, false, false, false}, kNoIndexed, false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    fake->stringsReadable = c.readable;
    fake->stringsQueryable = c.queryable;
    link->OpenHIDDevice();
    EXPECT_EQ(link->IsDeviceOpen(), c.accepted);
    EXPECT_EQ(fake->openedVid, 0x0483);
    EXPECT_EQ(fake->openedPid, 0x5750);
    const std::string text = log.Text();
    if (c.accepted) {
      EXPECT_TRUE(fake->nonBlocking);
    } else {
      EXPECT_NE(text.find("read HID info error, unable open device correctly\n"), std::string::npos) << text;
    }
    if (!c.readable[2]) {
      EXPECT_NE(text.find("Unable to read serial number string\n"), std::string::npos);
    }
    EXPECT_EQ(text.find("Unable to read indexed string 1\n") != std::string::npos, c.queryable[3] && !c.readable[3]);
    link->CloseHIDDevice(false);
    EXPECT_FALSE(link->IsDeviceOpen());
  }
}

TEST_F(LinkFixture, NoDeviceLeavesTheLinkClosed) {
  LogCapture log;
  fake->devicepresent = false;
  link->OpenHIDDevice();
  EXPECT_FALSE(link->IsDeviceOpen());
  EXPECT_NE(log.Text().find("unable to open device\n"), std::string::npos);
}

TEST_F(LinkFixture, ClosedLinkNeitherWritesNorReads) {
  LogCapture log;
  uint8_t buf[64];
  EXPECT_FALSE(link->SendCtrlCommand(CMD_DSP, 0x02, OP_GET, nullptr, 0));
  EXPECT_FALSE(link->ReadHIDData(buf, 10000));
  EXPECT_NE(log.Text().find("mHidHandle is NULL\n"), std::string::npos);
  link->CloseHIDDevice(true);  // nothing to announce to
  EXPECT_EQ(fake->WriteCount(), 0u);
  EXPECT_EQ(link->LastReadCount(), 0);
}

TEST_F(LinkFixture, CloseWithAnnounceSaysGoodbyeFirst) {
  link->OpenHIDDevice();
  LogCapture log;
  link->CloseHIDDevice(true);
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 1u);
  const std::vector<uint8_t> expected = {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x00, 0x1F};
  EXPECT_EQ(std::vector<uint8_t>(writes[0].begin(), writes[0].begin() + 9), expected);
  EXPECT_EQ(writes[0].size(), 65u);
  EXPECT_NE(log.Text().find("CloseHIDDevice!\n"), std::string::npos);
  EXPECT_FALSE(link->IsDeviceOpen());
}

TEST_F(LinkFixture, WritesOneFullReportAndLogsIt) {
  link->OpenHIDDevice();
  LogCapture log;
  const uint8_t data[] = {0x05};
  EXPECT_TRUE(link->SendCtrlCommand(CMD_DSP, 0x02, OP_SET, data, 1));
  ASSERT_EQ(fake->WriteCount(), 1u);
  EXPECT_EQ(fake->Writes()[0].size(), 65u);
  const std::string text = log.Text();
  for (const char* line : {"SendCtrlCommand\n", "begain to write data to devices:\n00 aa 55 04 01 02 bb 05 39 00 ",
                           "set WRITE_ROPRT = TRUE\n", "write data ok! HidDeviceObject = "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n--- log:\n" << text;
  }

  fake->failWrites = true;
  EXPECT_FALSE(link->SendCtrlCommand(CMD_DSP, 0x02, OP_SET, data, 1));
  EXPECT_NE(log.Text().find("errot = fake write error"), std::string::npos);
}

TEST_F(LinkFixture, AReplySplitOverTwoReportsIsFinishedWithinOneRead) {
  link->OpenHIDDevice();
  const Report frame = ReplyFrame(CMD_DSP, 0x02, OP_DATA, {0x00, 0x0A});
  fake->Push(Report(frame.begin(), frame.begin() + 5));
  fake->Push(Report(frame.begin() + 5, frame.end()));
  uint8_t buf[64];
  EXPECT_TRUE(link->ReadHIDData(buf, 10000));
  EXPECT_EQ(Seen_(), (std::vector<Seen>{{CMD_DSP, {0x02, OP_DATA, 0x00, 0x0A}}}));
  EXPECT_EQ(link->LastReadCount(), static_cast<int>(frame.size()));
}

TEST_F(LinkFixture, DispatchesEachKnownGroupToItsParserAndIgnoresOthers) {
  link->OpenHIDDevice();
  Report report;
  for (uint8_t group : {CMD_DSP, CMD_FLASH, uint8_t{0x05}, CMD_MCU, CMD_KTV}) {
    const Report f = ReplyFrame(group, 0x01, OP_DATA, {group});
    report.insert(report.end(), f.begin(), f.end());
  }
  report.resize(64, 0);
  fake->Push(report);
  uint8_t buf[64];
  ASSERT_TRUE(link->ReadHIDData(buf, 10000));
  const std::vector<Seen> expected = {{CMD_DSP, {0x01, OP_DATA, CMD_DSP}},
                                      {CMD_FLASH, {0x01, OP_DATA, CMD_FLASH}},
                                      {CMD_MCU, {0x01, OP_DATA, CMD_MCU}},
                                      {CMD_KTV, {0x01, OP_DATA, CMD_KTV}}};
  EXPECT_EQ(Seen_(), expected);
}

TEST_F(LinkFixture, ReadTimesOutWithoutAReply) {
  link->OpenHIDDevice();
  uint8_t buf[64];
  EXPECT_FALSE(link->ReadHIDData(buf, 10000));  // 100 ms of real time at this scale
  EXPECT_EQ(link->LastReadCount(), 0);
}

// The read is known to be blocked (the fake saw it begin) before the device goes away or is
// closed; at real time a read that were not woken would run for 10 s, far past the wait here.
TEST_F(LinkFixture, AVanishingOrClosedDeviceWakesABlockedRead) {
  for (const bool closeIt : {false, true}) {
    SCOPED_TRACE(closeIt ? "closed" : "vanished");
    FakeLink local;
    platform::ScopedClockScale realTime(1.0);
    const int readsBefore = local.fake.ReadCalls();
    auto read = std::async(std::launch::async, [&] {
      uint8_t buf[64];
      return local->ReadHIDData(buf, 10000);
    });
    ASSERT_TRUE(local.fake.WaitForReads(readsBefore + 1));
    if (closeIt)
      local->CloseHIDDevice(false);
    else
      local.fake.Vanish();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the read kept waiting";
    EXPECT_FALSE(read.get());
    EXPECT_EQ(local.fake.closeCount, closeIt ? 1 : 0);
    EXPECT_FALSE(local.fake.overlapped) << "the handle was closed under the read";
  }
}

TEST_F(LinkFixture, AReadErrorFollowedByDataWithinTheTimeoutDeliversTheData) {
  link->OpenHIDDevice();
  fake->readErrors = 2;
  fake->Push(ReplyFrame(CMD_DSP, 0x05, OP_DATA, {0x07}));
  uint8_t buf[64];
  EXPECT_TRUE(link->ReadHIDData(buf, 10000));
  EXPECT_EQ(Seen_(), (std::vector<Seen>{{CMD_DSP, {0x05, OP_DATA, 0x07}}}));
  EXPECT_GE(fake->ReadCalls(), 3);
}

TEST_F(LinkFixture, ConcurrentExchangesNeverInterleave) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  auto worker = [&](uint8_t sub) {
    for (int i = 0; i < 200; ++i) link->Exchange(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal);
  };
  std::thread a(worker, 0x10), b(worker, 0x20);
  a.join();
  b.join();
  EXPECT_EQ(fake->WriteCount(), 400u);
  EXPECT_FALSE(fake->interleaved) << "a write went out before the previous exchange had read its reply";
  EXPECT_FALSE(fake->overlapped);
  EXPECT_EQ(Seen_().size(), 400u);
}

// The reply the exchange asked for decides; a stale or corrupted frame does not stand in for it,
// and an acknowledgement other than ACK_READY is a refusal, not an answer.
TEST_F(LinkFixture, AnExchangeIsAnsweredOnlyByItsOwnWholeReply) {
  using device::Outcome;
  struct Case {
    const char* name;
    std::vector<Report> reports;  // what arrives after the command is written
    Outcome outcome;
  };
  const Report good = ReplyFrame(CMD_DSP, 0x30, OP_ACK, {ACK_READY});
  Report bad = good;
  bad.back() = static_cast<uint8_t>(bad.back() + 1);
  const Report stale = ReplyFrame(CMD_DSP, 0x2F, OP_ACK, {ACK_READY});
  const Report notReady = ReplyFrame(CMD_DSP, 0x30, OP_ACK, {ACK_NOT_READY, 4});
  const Report otherCode = ReplyFrame(CMD_DSP, 0x30, OP_ACK, {0x55});
  const Report staleRefusal = ReplyFrame(CMD_DSP, 0x2F, OP_ACK, {ACK_NOT_READY});
  Report badRefusal = notReady;
  badRefusal.back() = static_cast<uint8_t>(badRefusal.back() + 1);
  const Case cases[] = {
      {"whole", {good}, Outcome::Answered()},
      {"split after the head", {Report(good.begin(), good.begin() + 3), Report(good.begin() + 3, good.end())},
       Outcome::Answered()},
      {"corrupted", {bad}, Outcome::NotAnswered()},
      {"another command's reply", {stale}, Outcome::NotAnswered()},
      {"a stale reply, then its own", {stale, good}, Outcome::Answered()},
      {"nothing", {}, Outcome::NotAnswered()},
      {"not ready", {notReady}, Outcome::Refused(ACK_NOT_READY)},
      {"another acknowledgement code", {otherCode}, Outcome::Refused(0x55)},
      {"another command refused, then its own", {staleRefusal, good}, Outcome::Answered()},
      {"a corrupted refusal", {badRefusal}, Outcome::NotAnswered()},
  };
  for (const Case& c : cases) {
    FakeLink local;
    const std::vector<Report> reports = c.reports;
    local.fake.responder = [reports](const Report&) { return reports; };
    const uint8_t v = 1;
    const Outcome got = local->Exchange(CMD_DSP, 0x30, OP_SET, &v, 1, kTimeoutNormal);
    EXPECT_EQ(got, c.outcome) << c.name << ": " << device::OutcomeName(got);
  }
}

// A reply cut short by an unplug must not swallow the handshake of the next connection.
TEST_F(LinkFixture, AReconnectStartsWithAnEmptyRingAndAssembler) {
  link->OpenHIDDevice();
  const Report handshake = ReplyFrame(CMD_MCU, MCU_HANDSHAKE, OP_DATA, {0x00, 53, 15, 2});
  fake->Push(Report(handshake.begin(), handshake.begin() + 6));  // the rest never comes
  uint8_t buf[64];
  link->ReadHIDData(buf, 10000);
  link->CloseHIDDevice(false);
  link->OpenHIDDevice();
  fake->responder = [&](const Report&) { return std::vector<Report>{handshake}; };
  EXPECT_TRUE(link->Exchange(CMD_MCU, MCU_HANDSHAKE, OP_SET, nullptr, 0, kTimeoutNormal));
  ASSERT_FALSE(Seen_().empty());
  EXPECT_EQ(Seen_().back(), (Seen{CMD_MCU, {MCU_HANDSHAKE, OP_DATA, 0x00, 53, 15, 2}}));
}

// The password and its remark are the owner's secrets: however the reply is cut over two
// reports, none of its data bytes reach the log.
TEST_F(LinkFixture, APasswordReplyIsMaskedWhereverItIsSplit) {
  link->OpenHIDDevice();
  const std::vector<uint8_t> secret = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8};
  const Report frame = ReplyFrame(CMD_MCU, MCU_PASSWORD, OP_DATA, secret);
  for (size_t cut = 1; cut < frame.size(); ++cut) {
    SCOPED_TRACE(cut);
    LogCapture log;
    fake->Push(Report(frame.begin(), frame.begin() + static_cast<long>(cut)));
    fake->Push(Report(frame.begin() + static_cast<long>(cut), frame.end()));
    uint8_t buf[64];
    ASSERT_TRUE(link->ReadHIDData(buf, 10000));
    const std::string text = log.Text();
    for (uint8_t b : secret) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      EXPECT_EQ(text.find(hex), std::string::npos) << hex << " in\n" << text;
    }
    // Eight data bytes and the checksum are masked, the head and op are not.
    size_t masked = 0;
    for (size_t at = text.find("** "); at != std::string::npos; at = text.find("** ", at + 3)) ++masked;
    EXPECT_EQ(masked, secret.size() + 1);
    EXPECT_NE(text.find("aa "), std::string::npos);
  }
  EXPECT_EQ(Seen_().size(), frame.size() - 1) << "every cut still delivers the reply";
}

TEST_F(LinkFixture, CloseWithAnnounceWaitsForTheQueuedExchangeInFlight) {
  platform::ScopedClockScale realTime(1.0);
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  LogCapture log;
  link->Mute_Ctrl(1, false);  // the processor stays silent: the sender reads for 10 s
  ASSERT_TRUE(fake->WaitForReads(1));
  link->CloseHIDDevice(true);
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(DecodeWritten(writes[0]), (Frame{CMD_DSP, DSP_MUTE, OP_SET, {1}}));
  EXPECT_EQ(DecodeWritten(writes[1]), (Frame{CMD_MCU, MCU_PC_CONNECT, OP_SET, {0}}));
  EXPECT_FALSE(fake->overlapped) << "the goodbye was written while the sender was reading";
  const std::string text = log.Text();
  EXPECT_NE(text.find("PC_Connect = 0\n"), std::string::npos) << text;
  EXPECT_LT(text.find("PC_Connect = 0\n"), text.find("CloseHIDDevice!\n"));
  EXPECT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(5))) << "the sender's read ended with the close";
}

// --- the queued path ---

TEST_F(LinkFixture, DisabledQueueDropsCommandsWithoutWriting) {
  link->OpenHIDDevice();
  const uint8_t data[] = {1, 2, 3};
  EXPECT_FALSE(link->SendCommand(CMD_DSP, 0x10, OP_SET, data, 3, kTimeoutNormal, false));
  EXPECT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(5)));
  EXPECT_EQ(fake->WriteCount(), 0u);
}

// Edits made just before a read-out or an update are queued; disabling the queue drops them
// rather than sending them into the middle of the work that follows.
TEST_F(LinkFixture, DisablingTheQueueDropsWhatIsWaiting) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  fake->HoldWrites(true);
  for (uint8_t sub : {0x31, 0x32, 0x33}) link->SendCommand(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal, false);
  ASSERT_TRUE(fake->WaitForWriteAttempts(1));  // the first is on the wire, two wait behind it
  link->DisableCmdQueue();
  fake->HoldWrites(false);
  // The worker's own exchange after the disable: nothing queued may come after it.
  const uint8_t v = 9;
  EXPECT_TRUE(link->Exchange(CMD_DSP, 0x40, OP_SET, &v, 1, kTimeoutNormal));
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(5)));
  ASSERT_TRUE(link->WaitForSenderState(DspDevice::SenderState::Running, std::chrono::seconds(5)));
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0][5], 0x31);
  EXPECT_EQ(writes[1][5], 0x40);
  // Enabled again, the queue works as before.
  link->EnableCmdQueue();
  const uint8_t w = 0x50;
  link->SendCommand(CMD_DSP, w, OP_SET, &w, 1, kTimeoutNormal, false);
  ASSERT_TRUE(fake->WaitForWrites(3));
  EXPECT_EQ(fake->Writes()[2][5], 0x50);
}

TEST_F(LinkFixture, QueuedCommandsGoOutInOrderEachAfterThePreviousRead) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  LogCapture log;
  for (uint8_t sub : {0x31, 0x32, 0x33}) link->SendCommand(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal, false);
  link->SendCommand(CMD_DSP, 0x34, OP_SET, nullptr, 0, kTimeoutNormal, false);  // no data bytes
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(10)));
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(writes[i][5], 0x31 + i);
  EXPECT_EQ(writes[3][3], 3) << "a command without data is a frame of L = 3";
  EXPECT_FALSE(fake->interleaved);
  EXPECT_EQ(Seen_().size(), 4u);
  const std::string text = log.Text();
  EXPECT_NE(text.find("get mcmd 0x01 subcmd 0x31 optype 0xbb len 0x01 cmd_data[0](0x31) \n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("get mcmd 0x01 subcmd 0x34 optype 0xbb len 0x00 \n"), std::string::npos);
}

// A drag makes a new value per mouse move while the processor is still answering the first: the
// band waits with its newest value only, and a band dragged after another keeps its place behind it.
TEST_F(LinkFixture, SettingsWaitingBehindASlowExchangeKeepOnlyTheirNewestValue) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  fake->HoldWrites(true);
  auto band = [&](uint8_t b, uint16_t freq) { link->EQ_Ctrl(0, 0, 2, b, freq, 2.0f, 1.0f, false); };
  band(7, 100);
  ASSERT_TRUE(fake->WaitForWriteAttempts(1));  // on the wire; the rest wait behind it
  for (uint16_t f = 101; f <= 150; ++f) {
    band(7, f);
    ASSERT_EQ(link->QueuedCommandCount(), 1u) << f;
  }
  band(8, 500);
  band(7, 151);
  band(8, 501);
  EXPECT_EQ(link->QueuedCommandCount(), 2u);
  fake->HoldWrites(false);
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(10)));
  const auto writes = fake->Writes();
  std::vector<std::pair<int, int>> sent;  // band, frequency
  for (const auto& w : writes) {
    const Bytes d = DataOf(w);
    sent.emplace_back(d[3], d[4] << 8 | d[5]);
  }
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{7, 100}, {7, 151}, {8, 501}}));
}

// 57 data bytes make a line of over a thousand characters; it must end whole, with its line
// break, before the next line begins.
TEST_F(LinkFixture, ALongQueuedCommandIsLoggedWhole) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  LogCapture log;
  std::vector<uint8_t> data(kMaxFrameData);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  link->SendCommand(CMD_DSP, 0x21, OP_SET, data.data(), static_cast<uint8_t>(data.size()), kTimeoutNormal, false);
  ASSERT_TRUE(link->WaitForQueueIdle(std::chrono::seconds(10)));
  const std::string text = log.Text();
  const size_t begin = text.find("get mcmd 0x01 subcmd 0x21");
  ASSERT_NE(begin, std::string::npos);
  const size_t end = text.find('\n', begin);
  const std::string line = text.substr(begin, end - begin);
  EXPECT_GT(line.size(), 1023u);
  ASSERT_GE(line.size(), 19u);
  EXPECT_EQ(line.substr(line.size() - 19), "cmd_data[56](0x38) ");
}

TEST_F(LinkFixture, ImmediatePathWritesAndReadsOnTheCallingThread) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  const uint8_t v = 7;
  link->SendCommand(CMD_DSP, 0x02, OP_SET, &v, 1, kTimeoutNormal, true);
  EXPECT_EQ(fake->WriteCount(), 1u);
  EXPECT_EQ(Seen_(), (std::vector<Seen>{{CMD_DSP, {0x02, OP_ACK, ACK_READY}}}));
}

TEST(DspDeviceQueue, HundredsOfWaitingCommandsGoOutInOrder) {
  platform::ScopedClockScale fast(0.01);
  FakeLink fl;
  fl.fake.responder = AckEverything;
  fl->EnableCmdQueue();
  // The sender takes the first command and then waits in its write: the queue fills behind it.
  fl.fake.HoldWrites(true);
  uint8_t n = 0;
  fl->SendCommand(CMD_DSP, 0x01, OP_SET, &n, 1, kTimeoutNormal, false);
  ASSERT_TRUE(fl.fake.WaitForWriteAttempts(1));
  for (int i = 0; i < 512; ++i) {
    n = static_cast<uint8_t>(i);
    ASSERT_TRUE(fl->SendCommand(CMD_DSP, 0x02, OP_SET, &n, 1, kTimeoutNormal, false)) << i;
  }
  fl.fake.HoldWrites(false);
  ASSERT_TRUE(fl->WaitForQueueIdle(std::chrono::seconds(60)));
  const auto writes = fl.fake.Writes();
  ASSERT_EQ(writes.size(), 513u);
  for (size_t i = 1; i < writes.size(); ++i) ASSERT_EQ(writes[i][7], static_cast<uint8_t>(i - 1)) << i;
}

TEST(DspDeviceQueue, ShutdownFinishesTheCommandOnTheWireAndDiscardsTheRest) {
  platform::ScopedClockScale fast(0.01);
  LogCapture log;
  FakeLink fl;
  fl.fake.responder = AckEverything;
  fl->EnableCmdQueue();
  fl.fake.HoldWrites(true);
  for (uint8_t sub = 0x41; sub <= 0x45; ++sub) fl->SendCommand(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal, false);
  ASSERT_TRUE(fl.fake.WaitForWriteAttempts(1));
  DspDevice* link = fl.link.get();
  std::thread release([&fl, link] {
    // Only once the shutdown has begun does the held write go through.
    link->WaitForSenderState(DspDevice::SenderState::Stopping, std::chrono::seconds(10));
    fl.fake.HoldWrites(false);
  });
  fl.link.reset();  // stops and joins the sender while its first write is still held
  release.join();

  const auto writes = fl.fake.Writes();
  ASSERT_EQ(writes.size(), 1u) << "only the command already on the wire goes out";
  EXPECT_EQ(writes[0][5], 0x41);
  const std::string text = log.Text();
  for (const char* line : {"subcmd 0x42", "subcmd 0x43", "subcmd 0x44", "subcmd 0x45", "McuCmdThread end\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A processor that never answers must not hold the shutdown for the sender's 10 s read.
TEST(DspDeviceQueue, ShutdownEndsAReadInFlightAtOnce) {
  FakeLink fl;  // real time: the read would last 10 s
  fl->EnableCmdQueue();
  fl->Mute_Ctrl(1, false);
  ASSERT_TRUE(fl.fake.WaitForReads(1));
  const auto t0 = std::chrono::steady_clock::now();
  fl.link.reset();
  const auto took = std::chrono::steady_clock::now() - t0;
  // One 20 ms read slice is what it should take; a tenth of the read timeout is the fault line.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}
