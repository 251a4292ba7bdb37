// The hidapi transport on the hidraw path: which node it opens, the reports it writes and reads,
// timeouts, a processor pulled out during a read, and a node this user may not open.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HidrawBed.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"
#include "platform/Clock.h"

namespace {

using testsupport::HidrawBed;

// What crossed the node, as the processor saw it: the length and first byte of every report.
struct Wire {
  struct Report {
    bool fromHost;
    size_t len;
    uint8_t first;
  };
  explicit Wire(sim::VirtualProcessor& vp) : vp(vp) {
    vp.SetReportObserver([this](bool fromHost, const uint8_t* r, size_t n) {
      std::lock_guard lock(mutex);
      reports.push_back({fromHost, n, n > 0 ? r[0] : uint8_t{0xEE}});
      changed.notify_all();
    });
  }
  ~Wire() { vp.SetReportObserver(nullptr); }
  // Waits until the host has written count reports in all.
  bool WaitForHostReports(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return HostCountLocked() >= count; });
  }
  size_t HostCountLocked() const {
    size_t n = 0;
    for (const Report& r : reports) n += r.fromHost ? 1 : 0;
    return n;
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(mutex);
    return reports;
  }
  sim::VirtualProcessor& vp;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Report> reports;
};

class Hidraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bed.Unavailable().empty()) GTEST_SKIP() << "hidraw test bed unavailable: " << bed.Unavailable();
  }
  std::unique_ptr<device::DspDevice> MakeLink() {
    return std::make_unique<device::DspDevice>(std::make_unique<device::HidApiTransport>());
  }
  HidrawBed bed;
};

TEST_F(Hidraw, OpensTheFirstProcessorInterfaceAndNothingElse) {
  using Node = HidrawBed::Node;
  Node other;
  other.vendorId = 0x046D;
  other.productId = 0xC31C;
  other.served = false;
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    int opened;  // the node whose processor answers, -1 none
  };
  auto at = [](Node n, int number, const char* port, int interface = 0) {
    n.number = number;
    n.usbPort = port;
    n.interface = interface;
    return n;
  };
  Node proc;
  Node quiet = proc;
  quiet.served = false;
  const Case cases[] = {
      {"none", {}, -1},
      {"one", {at(proc, 0, "1-1")}, 0},
      {"two processors", {at(proc, 0, "1-1"), at(proc, 1, "1-2")}, 0},
      {"second interface of the same device", {at(proc, 0, "1-1", 0), at(quiet, 1, "1-1", 1)}, 0},
      {"another vendor's device only", {at(other, 0, "1-1")}, -1},
      {"another vendor's device first", {at(other, 0, "1-1"), at(proc, 1, "1-2")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HidrawBed b;
    for (const Node& n : c.nodes) b.Add(n);
    auto link = std::make_unique<device::DspDevice>(std::make_unique<device::HidApiTransport>());
    link->OpenHIDDevice();
    ASSERT_EQ(link->IsDeviceOpen(), c.opened >= 0);
    EXPECT_EQ(link->Transport().DeniedNode(), "");
    if (c.opened < 0) continue;
    EXPECT_TRUE(link->Get_Main_Volume());
    for (const Node& n : c.nodes) {
      if (auto vp = b.Processor(n.number)) {
        EXPECT_EQ(vp->ExchangeCount() > 0, n.number == c.opened) << n.number;
      }
    }
  }
}

TEST_F(Hidraw, ReportsCrossTheNodeWholeWithReportIdZeroAndTimeOutWhenUnanswered) {
  auto vp = bed.Add({});
  device::HidApiTransport probe;
  ASSERT_TRUE(probe.Init());
  ASSERT_TRUE(probe.Open(0x0483, 0x5750));
  std::wstring text;
  EXPECT_TRUE(probe.GetString(device::HidTransport::StringId::Manufacturer, text));
  EXPECT_EQ(text, L"KORV");
  EXPECT_TRUE(probe.GetString(device::HidTransport::StringId::Product, text));
  EXPECT_EQ(text, L"DSP Audio");
  EXPECT_TRUE(probe.GetString(device::HidTransport::StringId::SerialNumber, text));
  EXPECT_EQ(text, L"0001");
  probe.Close();

  Wire wire(*vp);
  auto link = MakeLink();
  link->OpenHIDDevice();
  ASSERT_TRUE(link->IsDeviceOpen());
  EXPECT_TRUE(link->Get_Main_Volume());
  // A reply that starts near the end of one input report and ends in the next.
  vp->SplitNextReplies(1);
  EXPECT_TRUE(link->Get_Main_Volume());
  size_t in = 0;
  for (const Wire::Report& r : wire.Reports()) {
    if (r.fromHost) {
      EXPECT_EQ(r.len, 65u);
      EXPECT_EQ(r.first, 0x00) << "report id";
    } else {
      EXPECT_EQ(r.len, 64u);
      ++in;
    }
  }
  EXPECT_EQ(in, 3u);

  {
    platform::ScopedClockScale fast(0.01);
    vp->DropNextReplies(2);  // the query and its second asking
    EXPECT_FALSE(link->Get_Main_Volume());
  }
  // A timeout is no reason to give the processor up.
  EXPECT_TRUE(link->IsDeviceReachable());
  EXPECT_TRUE(link->Get_Main_Volume());
}

TEST_F(Hidraw, PullingTheProcessorOutDuringAReadEndsTheLink) {
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another processor stays plugged in" : "alone");
    HidrawBed b;
    auto vp = b.Add({});
    if (another) {
      HidrawBed::Node second;
      second.number = 1;
      second.usbPort = "1-2";
      b.Add(second);
    }
    Wire wire(*vp);
    auto link = MakeLink();
    link->OpenHIDDevice();
    ASSERT_TRUE(link->IsDeviceOpen());
    // Unanswered, the query would wait its full ten seconds; the pull must end it first.
    vp->DropNextReplies(100);
    bool answered = true;
    std::thread reader([&] { answered = link->Get_Main_Volume(); });
    ASSERT_TRUE(wire.WaitForHostReports(1));
    b.Unplug(0);
    reader.join();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(link->IsDeviceReachable());
    // Only the query went out: the link did not ask a processor that is gone once more.
    EXPECT_EQ(wire.Reports().size(), 1u);
  }
}

TEST_F(Hidraw, ANodeThisUserMayNotOpenIsNamed) {
  bed.Add({});
  bed.Deny(0);
  auto link = MakeLink();
  link->OpenHIDDevice();
  EXPECT_FALSE(link->IsDeviceOpen());
  EXPECT_EQ(link->Transport().DeniedNode(), "/dev/hidraw0");
}

// A processor that restarts (after an update, say) comes back at the same node; the handle the
// link holds is still the old one, which nothing will ever answer again.
TEST_F(Hidraw, AProcessorBackAtTheSameNodeLeavesTheOldHandleGone) {
  auto vp = bed.Add({});
  auto link = MakeLink();
  link->OpenHIDDevice();
  ASSERT_TRUE(link->IsDeviceOpen());
  bed.Unplug(0);
  bed.Replug(0);
  EXPECT_FALSE(link->Get_Main_Volume());
  EXPECT_FALSE(link->IsDeviceReachable());
  // Opened afresh, the same node answers.
  link->CloseHIDDevice(false);
  link->OpenHIDDevice();
  ASSERT_TRUE(link->IsDeviceOpen());
  EXPECT_TRUE(link->Get_Main_Volume());
}

}  // namespace
