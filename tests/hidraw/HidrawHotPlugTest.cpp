// The udev hot-plug monitor on the test bed's uevents, and what the tool does with them: the
// processor's node coming and going is told, nothing else is; an arrival while disconnected
// connects over hidapi, a removal while connected ends the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "HidrawBed.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"
#include "flows/HeadlessTuning.h"
#include "platform/UdevHotPlugMonitor.h"

namespace {

using testsupport::HidrawBed;
using Event = platform::HotPlugMonitor::Event;

// What a monitor told, in order.
class Events {
 public:
  platform::HotPlugMonitor::Sink Sink() {
    return [this](Event e, const std::string& path) {
      std::lock_guard lock(mMutex);
      mEvents.push_back({e, path});
      mChanged.notify_all();
    };
  }
  // The next event; false when none came within the limit (which only ends a broken run).
  bool Next(Event& e, std::string& path) {
    std::unique_lock lock(mMutex);
    if (!mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return !mEvents.empty(); })) return false;
    e = mEvents.front().first;
    path = mEvents.front().second;
    mEvents.pop_front();
    return true;
  }
  size_t Waiting() {
    std::lock_guard lock(mMutex);
    return mEvents.size();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<std::pair<Event, std::string>> mEvents;
};

class HidrawHotPlug : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bed.Unavailable().empty()) GTEST_SKIP() << "hidraw test bed unavailable: " << bed.Unavailable();
  }
  HidrawBed bed;
};

TEST_F(HidrawHotPlug, TheMonitorTellsOnlyTheProcessorsNode) {
  HidrawBed::Node other;
  other.number = 1;
  other.usbPort = "1-2";
  other.vendorId = 0x046D;
  other.productId = 0xC31C;
  other.served = false;
  bed.Add({});
  bed.Add(other);
  Events events;
  platform::UdevHotPlugMonitor monitor(0x0483, 0x5750);
  ASSERT_TRUE(monitor.Start(events.Sink()));

  // Each step of ours comes after one of the other device, which must have been passed over.
  const std::string ours = "HID#0483#5750#/dev/hidraw0";
  Event e;
  std::string path;
  bed.Unplug(1);
  bed.Unplug(0);
  ASSERT_TRUE(events.Next(e, path));
  EXPECT_EQ(e, Event::Removal);
  EXPECT_EQ(path, ours);
  bed.Replug(1);
  bed.Replug(0);
  ASSERT_TRUE(events.Next(e, path));
  EXPECT_EQ(e, Event::Arrival);
  EXPECT_EQ(path, ours);
  // Known from the arrival, the node's removal is told although its parents are gone by then.
  bed.Unplug(0);
  ASSERT_TRUE(events.Next(e, path));
  EXPECT_EQ(e, Event::Removal);
  monitor.Stop();
  EXPECT_EQ(events.Waiting(), 0u);
}

TEST_F(HidrawHotPlug, PluggingInConnectsAndPullingOutDisconnects) {
  auto vp = bed.Add({});
  bed.Unplug(0);
  device::DspDevice link(std::make_unique<device::HidApiTransport>());
  tuning::HeadlessTuning tuning(link, nullptr);
  tuning::TuningSession& session = tuning.Session();
  EXPECT_EQ(session.Connect(), tuning::ConnectResult::kNoDevice);

  Events events;
  platform::UdevHotPlugMonitor monitor(0x0483, 0x5750);
  ASSERT_TRUE(monitor.Start(events.Sink()));
  Event e;
  std::string path;

  // What the main window does with an arrival while disconnected.
  bed.Replug(0);
  ASSERT_TRUE(events.Next(e, path));
  ASSERT_EQ(e, Event::Arrival);
  ASSERT_TRUE(session.DevicePlugin());
  EXPECT_EQ(session.Connect(), tuning::ConnectResult::kConnected);
  tuning.Receiver().Drain();
  EXPECT_TRUE(link.IsDeviceOpen());
  EXPECT_EQ(session.Model().live.model, 53);

  // And with a removal while connected: the link goes (its farewell report finds no node), the
  // user is to be told.
  bed.Unplug(0);
  ASSERT_TRUE(events.Next(e, path));
  ASSERT_EQ(e, Event::Removal);
  EXPECT_TRUE(session.DevicePlugOut());
  EXPECT_FALSE(link.IsDeviceOpen());
  monitor.Stop();
}

}  // namespace
