#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "FakeTransport.h"
#include "LogCapture.h"
#include "device/DspDevice.h"
#include "platform/Clock.h"

using namespace device;
using namespace testing_device;

namespace {

struct Seen {
  uint8_t group;
  std::vector<uint8_t> payload;
  bool operator==(const Seen&) const = default;
};

// A link over a fake transport whose dispatched frames are recorded.
class LinkFixture : public ::testing::Test {
 protected:
  LinkFixture() {
    auto t = std::make_unique<FakeTransport>();
    fake = t.get();
    link = std::make_unique<DspDevice>(std::move(t));
    auto record = [this](uint8_t group) {
      return [this, group](const uint8_t* p, size_t n) {
        std::lock_guard lock(seenMutex);
        seen.push_back({group, std::vector<uint8_t>(p, p + n)});
      };
    };
    link->SetReplyParsers({record(CMD_DSP), record(CMD_FLASH), record(CMD_MCU), record(CMD_KTV)});
  }

  std::vector<Seen> Seen_() {
    std::lock_guard lock(seenMutex);
    return seen;
  }

  platform::ScopedClockScale fast{0.01};  // 10 s timeouts cost 100 ms
  FakeTransport* fake = nullptr;
  std::unique_ptr<DspDevice> link;
  std::mutex seenMutex;
  std::vector<Seen> seen;
};

// Answers every written command with an acknowledgement of its group and sub-command.
std::vector<Report> AckEverything(const Report& out) {
  return {ReplyFrame(out[4], out[5], OP_ACK, {ACK_READY})};
}

}  // namespace

TEST_F(LinkFixture, OpensTheProcessorByItsIdsAndCountsUnreadableStrings) {
  struct Case {
    std::array<bool, 4> readable;
    bool accepted;
  };
  const Case cases[] = {
      {{true, true, true, true}, true},
      {{true, true, false, false}, true},  // serial and indexed string missing: two failures
      {{true, false, false, false}, false},
      {{false, false, false, false}, false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    fake->stringsReadable = c.readable;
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

TEST_F(LinkFixture, DeviceVanishingMidReadEndsTheReadWithFalse) {
  link->OpenHIDDevice();
  platform::ScopedClockScale realTime(1.0);
  auto read = std::async(std::launch::async, [&] {
    uint8_t buf[64];
    return link->ReadHIDData(buf, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  fake->Vanish();
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "read kept waiting";
  EXPECT_FALSE(read.get());
}

TEST_F(LinkFixture, ClosingDuringABlockedReadLetsTheReadEndFirst) {
  link->OpenHIDDevice();
  platform::ScopedClockScale realTime(1.0);
  auto read = std::async(std::launch::async, [&] {
    uint8_t buf[64];
    return link->ReadHIDData(buf, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  link->CloseHIDDevice(false);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "read outlived the close";
  EXPECT_FALSE(read.get());
  EXPECT_EQ(fake->closeCount, 1);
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
  EXPECT_EQ(Seen_().size(), 400u);
}

// --- the queued path ---

TEST_F(LinkFixture, DisabledQueueDropsCommandsWithoutWriting) {
  link->OpenHIDDevice();
  const uint8_t data[] = {1, 2, 3};
  link->SendCommand(CMD_DSP, 0x10, OP_SET, data, 3, kTimeoutNormal, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake->WriteCount(), 0u);
}

TEST_F(LinkFixture, QueuedCommandsGoOutInOrderEachAfterThePreviousRead) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  LogCapture log;
  for (uint8_t sub : {0x31, 0x32, 0x33}) link->SendCommand(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal, false);
  link->SendCommand(CMD_DSP, 0x34, OP_SET, nullptr, 0, kTimeoutNormal, false);  // no data bytes
  for (int i = 0; i < 400 && Seen_().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(writes[i][5], 0x31 + i);
  EXPECT_EQ(writes[3][3], 3) << "a command without data is a frame of L = 3";
  EXPECT_FALSE(fake->interleaved);
  const std::string text = log.Text();
  EXPECT_NE(text.find("get mcmd 0x01 subcmd 0x31 optype 0xbb len 0x01 cmd_data[0](0x31) \n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("get mcmd 0x01 subcmd 0x34 optype 0xbb len 0x00 \n"), std::string::npos);
}

TEST_F(LinkFixture, ImmediatePathWritesAndReadsOnTheCallingThread) {
  fake->responder = AckEverything;
  link->OpenHIDDevice();
  const uint8_t v = 7;
  link->SendCommand(CMD_DSP, 0x02, OP_SET, &v, 1, kTimeoutNormal, true);
  EXPECT_EQ(fake->WriteCount(), 1u);
  EXPECT_EQ(Seen_(), (std::vector<Seen>{{CMD_DSP, {0x02, OP_ACK, ACK_READY}}}));
}

TEST(DspDeviceQueue, FirstBlockFullThenTheNextEnqueueLinksANewBlock) {
  platform::ScopedClockScale fast(0.01);
  auto t = std::make_unique<FakeTransport>();
  FakeTransport* fake = t.get();
  fake->responder = AckEverything;
  auto link = std::make_unique<DspDevice>(std::move(t));
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  // The sender takes the first command and then waits in its write: the queue fills behind it.
  fake->HoldWrites(true);
  uint8_t n = 0;
  link->SendCommand(CMD_DSP, 0x01, OP_SET, &n, 1, kTimeoutNormal, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (int i = 0; i < 512; ++i) {
    n = static_cast<uint8_t>(i);
    link->SendCommand(CMD_DSP, 0x02, OP_SET, &n, 1, kTimeoutNormal, false);
  }
  fake->HoldWrites(false);
  for (int i = 0; i < 2000 && fake->WriteCount() < 513; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto writes = fake->Writes();
  ASSERT_EQ(writes.size(), 513u);
  for (size_t i = 1; i < writes.size(); ++i) ASSERT_EQ(writes[i][7], static_cast<uint8_t>(i - 1)) << i;
}

TEST(DspDeviceQueue, ShutdownFinishesTheCommandOnTheWireAndDiscardsTheRest) {
  platform::ScopedClockScale fast(0.01);
  LogCapture log;
  FakeTransport fake;
  fake.responder = AckEverything;
  auto link = std::make_unique<DspDevice>(std::make_unique<TransportRef>(fake));
  link->OpenHIDDevice();
  link->EnableCmdQueue();
  fake.HoldWrites(true);
  for (uint8_t sub = 0x41; sub <= 0x45; ++sub) link->SendCommand(CMD_DSP, sub, OP_SET, &sub, 1, kTimeoutNormal, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::thread release([&fake] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    fake.HoldWrites(false);
  });
  link.reset();  // stops and joins the sender while its first write is still held
  release.join();

  const auto writes = fake.Writes();
  ASSERT_EQ(writes.size(), 1u) << "only the command already on the wire goes out";
  EXPECT_EQ(writes[0][5], 0x41);
  const std::string text = log.Text();
  for (const char* line : {"subcmd 0x42", "subcmd 0x43", "subcmd 0x44", "subcmd 0x45", "McuCmdThread end\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}
