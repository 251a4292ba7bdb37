#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HotPlugMonitor.h"

struct udev;
struct udev_monitor;

namespace platform {

// Arrival and removal of hidraw interfaces from libudev, filtered on vendor and product id.
// The monitor reads udev on a thread of its own, which Stop wakes and joins. It listens before
// Start returns, so that nothing plugged in after Start goes untold.
class UdevHotPlugMonitor : public HotPlugMonitor {
 public:
  UdevHotPlugMonitor(uint16_t vendorId, uint16_t productId);
  ~UdevHotPlugMonitor() override;
  UdevHotPlugMonitor(const UdevHotPlugMonitor&) = delete;
  UdevHotPlugMonitor& operator=(const UdevHotPlugMonitor&) = delete;

  bool Start(Sink sink) override;
  void Stop() override;

  // Whether a HID_ID property ("0003:00000483:00005750") names this vendor and product.
  static bool MatchesHidId(const char* hidId, uint16_t vendorId, uint16_t productId);

 private:
  // Which hidraw nodes are the processor's, by device node; the monitor thread's own after Start.
  using Known = std::map<std::string, bool>;
  void Loop(std::stop_token stop, Sink sink, udev* u, udev_monitor* mon, Known ours);

  uint16_t mVendorId;
  uint16_t mProductId;
  std::mutex mMutex;
  std::jthread mThread;
  int mWake[2] = {-1, -1};
};

}  // namespace platform
