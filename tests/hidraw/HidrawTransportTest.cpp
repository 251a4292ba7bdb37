// The hidapi transport on the hidraw path: which node it opens, the reports it writes and reads,
// timeouts, a processor pulled out during a read, and a node this user may not open.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HidrawBed.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"

namespace {

using testsupport::HidrawBed;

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

}  // namespace
