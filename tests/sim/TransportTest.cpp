// The in-process transport the host is given for --device sim, and plugging.

#include <gtest/gtest.h>

#include <thread>

#include "SimTestUtil.h"
#include "platform/Clock.h"
#include "sim/SimTransport.h"

namespace {

using device::CMD_MCU;
using device::OP_SET;
using simtest::Bytes;
using simtest::PlugWatch;

std::array<uint8_t, device::kOutputReportSize> Handshake() {
  return simtest::Report(CMD_MCU, 0x08, OP_SET, {});
}

TEST(SimTransport, OpensExchangesAndNamesItself) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  sim::SimTransport t(vp);
  EXPECT_FALSE(t.Open(0x1234, device::kProductId));
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  EXPECT_TRUE(t.SetNonBlocking(true));
  std::wstring s;
  EXPECT_TRUE(t.GetString(device::HidTransport::StringId::Manufacturer, s));
  EXPECT_FALSE(s.empty());
  const auto report = Handshake();
  EXPECT_EQ(t.Write(report.data(), report.size()), 65);
  uint8_t buf[64] = {};
  ASSERT_EQ(t.Read(buf, sizeof(buf), 1000), 64);
  EXPECT_EQ(simtest::ParseFrames(Bytes(buf, buf + 64)).size(), 1u);
  // Nothing more is pending: the read runs into its timeout.
  EXPECT_EQ(t.Read(buf, sizeof(buf), 5), 0);
  EXPECT_FALSE(t.IsGone());
  t.Close();
  EXPECT_LT(t.Write(report.data(), report.size()), 0);
  EXPECT_LT(t.Read(buf, sizeof(buf), 5), 0);
}

TEST(SimTransport, ObserverSeesBothDirections) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  std::vector<std::pair<bool, Bytes>> seen;
  vp->SetReportObserver(
      [&](bool fromHost, const uint8_t* r, size_t n) { seen.emplace_back(fromHost, Bytes(r, r + n)); });
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  const auto report = Handshake();
  t.Write(report.data(), report.size());
  uint8_t buf[64];
  ASSERT_EQ(t.Read(buf, sizeof(buf), 1000), 64);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].first);
  EXPECT_EQ(seen[0].second, Bytes(report.begin(), report.end()));
  EXPECT_FALSE(seen[1].first);
  EXPECT_EQ(seen[1].second, Bytes(buf, buf + 64));
  vp->SetReportObserver(nullptr);
}

TEST(SimTransport, UnpluggedProcessorIsGoneUntilPluggedAndOpenedAgain) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  PlugWatch watch(*vp);
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  vp->Unplug();
  EXPECT_TRUE(t.IsGone());
  const auto report = Handshake();
  EXPECT_LT(t.Write(report.data(), report.size()), 0);
  uint8_t buf[64];
  EXPECT_LT(t.Read(buf, sizeof(buf), 5), 0);
  EXPECT_FALSE(t.Open(device::kVendorId, device::kProductId));
  vp->Plug();
  EXPECT_EQ(watch.Events(), (std::vector<bool>{false, true}));
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  EXPECT_FALSE(t.IsGone());
  EXPECT_EQ(t.Write(report.data(), report.size()), 65);
  EXPECT_EQ(t.Read(buf, sizeof(buf), 1000), 64);
}

TEST(SimTransport, StaleRepliesDoNotSurviveReopening) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  const auto report = Handshake();
  t.Write(report.data(), report.size());
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  uint8_t buf[64];
  EXPECT_EQ(t.Read(buf, sizeof(buf), 5), 0);
}

TEST(SimTransport, CloseReleasesAReadWaitingOnAnotherThread) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  int result = 1;
  std::thread reader([&] {
    uint8_t buf[64];
    result = t.Read(buf, sizeof(buf), 10000);
  });
  // The reader is known to wait before it is released; a read left waiting would end after
  // 10 s with 0, not with the error asserted below.
  ASSERT_TRUE(vp->WaitForBlockedRead(std::chrono::seconds(5)));
  t.Close();
  reader.join();
  EXPECT_LT(result, 0);
}

TEST(SimTransport, UnplugReleasesAReadWaitingOnAnotherThread) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  int result = 1;
  std::thread reader([&] {
    uint8_t buf[64];
    result = t.Read(buf, sizeof(buf), 10000);
  });
  // The reader is known to wait before it is released; a read left waiting would end after
  // 10 s with 0, not with the error asserted below.
  ASSERT_TRUE(vp->WaitForBlockedRead(std::chrono::seconds(5)));
  vp->Unplug();
  reader.join();
  EXPECT_LT(result, 0);
  EXPECT_TRUE(t.IsGone());
}

TEST(SimTransport, LatencyHoldsTheReplyBack) {
  platform::ScopedClockScale scale(0.1);
  sim::SimConfig config;
  config.latencyMs = 2000;  // 200 ms of real time at this scale
  auto vp = std::make_shared<sim::VirtualProcessor>(config);
  sim::SimTransport t(vp);
  ASSERT_TRUE(t.Open(device::kVendorId, device::kProductId));
  const auto report = Handshake();
  t.Write(report.data(), report.size());
  uint8_t buf[64];
  EXPECT_EQ(t.Read(buf, sizeof(buf), 0), 0);
  EXPECT_EQ(t.Read(buf, sizeof(buf), 10000), 64);
}

TEST(SimTransport, UnplugAfterAnExchangeAndComeBack) {
  platform::ScopedClockScale scale(0.01);
  simtest::Host host;
  PlugWatch watch(host.Vp());
  host.Vp().UnplugAfterExchanges(2, 1000);
  EXPECT_EQ(host.Exchange(CMD_MCU, 0x08, OP_SET, {}).size(), 1u);
  // The second report is taken, but the unit is pulled out before it answers.
  EXPECT_TRUE(host.Send(CMD_MCU, 0x08, OP_SET, {}));
  EXPECT_TRUE(host.Drain().empty());
  EXPECT_FALSE(host.Vp().IsPlugged());
  EXPECT_FALSE(host.Send(CMD_MCU, 0x08, OP_SET, {}));
  ASSERT_TRUE(watch.WaitFor(true));
  EXPECT_EQ(watch.Events(), (std::vector<bool>{false, true}));
  ASSERT_TRUE(host.Open());
  EXPECT_EQ(host.Exchange(CMD_MCU, 0x08, OP_SET, {}).size(), 1u);
}

TEST(SimTransport, ConcurrentExchangesAndPlugging) {
  // Several threads talk to one processor while another pulls it out and back in; the
  // sanitizers watch for races, the checks for replies that belong to nobody: a host reads
  // no more answers than it asked for, and every answer is a whole handshake reply.
  auto vp = std::make_shared<sim::VirtualProcessor>();
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::atomic<int> stray{0};
  std::atomic<int> broken{0};
  std::vector<std::thread> hosts;
  for (int i = 0; i < 3; ++i) {
    hosts.emplace_back([&] {
      sim::SimTransport t(vp);
      const auto report = Handshake();
      uint8_t buf[64];
      int asked = 0, got = 0;
      while (!stop) {
        if (!t.Open(device::kVendorId, device::kProductId)) continue;
        asked = got = 0;  // a new session starts with nothing owed
        if (t.Write(report.data(), report.size()) > 0) ++asked;
        for (int n = t.Read(buf, sizeof(buf), 50); n > 0; n = t.Read(buf, sizeof(buf), 0)) {
          ++got;
          const auto frames = simtest::ParseFrames(Bytes(buf, buf + n));
          if (frames.size() != 1 || frames[0].sub != 0x08) ++broken;
        }
        if (got > asked) ++stray;
        answered += got;
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    vp->Unplug();
    vp->Plug();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  for (auto& h : hosts) h.join();
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(stray.load(), 0) << "a host read an answer it never asked for";
  EXPECT_EQ(broken.load(), 0);
}

}  // namespace
