// Hot-plug sources without a window: the socket watcher, the udev id filter and the posted
// device-change message.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/HotPlugMonitor.h"
#include "platform/SocketPathMonitor.h"
#include "platform/UdevHotPlugMonitor.h"

using platform::HotPlugMonitor;

namespace {

// Collects events that may arrive on a monitor's own thread, hence the lock in both methods. The
// sink keeps a pointer to this object, so the monitor must be stopped before the object goes away.
struct Events {
  std::mutex mutex;
  std::vector<std::pair<HotPlugMonitor::Event, std::string>> seen;
  HotPlugMonitor::Sink Sink() {
    return [this](HotPlugMonitor::Event e, const std::string& path) {
      std::lock_guard lock(mutex);
      seen.emplace_back(e, path);
    };
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }
};

// Returns a listening socket that the caller must close, or -1. Binding fails if the path already
// exists, so a leftover file has to be removed beforehand.
int Listen(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WaitFor(Events& ev, size_t n) {
  // Gives up after 2000 sleeps of 10 ms on the process clock, at least 20 seconds of clock time,
  // and leaves early once enough events are in.
  for (int i = 0; i < 2000 && ev.Count() < n; ++i) platform::Clock::Process().SleepMs(10);
  return ev.Count() >= n;
}

}  // namespace

TEST(SocketPathMonitor, ASocketAppearingIsAnArrivalAndAHangUpOneRemoval) {
  platform::ScopedClockScale fast(0.01);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tavrin-hp-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(path);
  // Stands for the hang-up. It is atomic because the monitor may ask for it from another thread
  // while the test changes it.
  std::atomic<bool> gone{false};
  Events ev;
  platform::SocketPathMonitor mon(
      path, [&] { return gone.load(); }, 0x0483, 0x5750);
  ASSERT_TRUE(mon.Start(ev.Sink()));

  const int fd = Listen(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WaitFor(ev, 1));
  // The socket file stays where it is, so the removal must come from the callback and not from a
  // vanished path.
  gone = true;
  ASSERT_TRUE(WaitFor(ev, 2));
  // The hang-up is told once however long it lasts, and the same socket is no new arrival.
  platform::Clock::Process().SleepMs(3 * platform::SocketPathMonitor::kIntervalMs);
  // Stopping first allows the list to be read below without its lock.
  mon.Stop();
  ::close(fd);
  std::filesystem::remove(path);

  ASSERT_EQ(ev.seen.size(), 2u);
  EXPECT_EQ(ev.seen[0].first, HotPlugMonitor::Event::Arrival);
  EXPECT_EQ(ev.seen[1].first, HotPlugMonitor::Event::Removal);
  // The path passes the window's check for the processor's interface.
  for (const auto& [e, p] : ev.seen) {
    // The ids appear in the path as four hexadecimal digits with the leading zero kept: 0x0483 as
    // "0483".
    EXPECT_NE(p.find("HID"), std::string::npos) << p;
    EXPECT_NE(p.find("0483"), std::string::npos) << p;
    EXPECT_NE(p.find("5750"), std::string::npos) << p;
  }
}

TEST(UdevHotPlugMonitor, OnlyTheProcessorsVendorAndProductMatch) {
  struct Case {
    const char* hidId;
    bool match;
  };
  // The second case differs only in the product and the third only in the vendor, so matching just
  // one of the two ids would fail here.
  const Case cases[] = {{"0003:00000483:00005750", true},
                        {"0003:00000483:00005751", false},
                        {"0003:0000046D:00005750", false},
                        {"garbage", false},
                        {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::UdevHotPlugMonitor::MatchesHidId(c.hidId, 0x0483, 0x5750), c.match) << c.hidId;
  EXPECT_FALSE(platform::UdevHotPlugMonitor::MatchesHidId(nullptr, 0x0483, 0x5750));
}

TEST(UdevHotPlugMonitor, StartsAndStopsWithoutLeavingItsThread) {
  platform::UdevHotPlugMonitor mon(0x0483, 0x5750);
  Events ev;
  // A machine without udev says so; either way Stop returns and nothing was reported.
  mon.Start(ev.Sink());
  mon.Stop();
  EXPECT_EQ(ev.Count(), 0u);
}

TEST(DeviceChangePost, CarriesTheEventAndThePath) {
  // A bare queue serves as the receiver, so no window is needed. The sink is called directly on
  // this thread, and its message is already waiting when Take is called.
  platform::MessageQueue queue;
  auto sink = platform::PostDeviceChangeTo(queue.Handle());
  sink(HotPlugMonitor::Event::Removal, "HID#0483#5750#sim");
  platform::Message m;
  ASSERT_TRUE(queue.Take(m));
  EXPECT_EQ(m.id, platform::WM_DEVICECHANGE);
  EXPECT_EQ(m.wParam, platform::DBT_DEVICEREMOVECOMPLETE);
  // The record still belongs to the message, so this pointer must not be used after the message is
  // gone.
  const auto* rec = m.RecordAs<platform::DeviceChangeRecord>();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->deviceType, platform::DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_EQ(rec->path, "HID#0483#5750#sim");
}
