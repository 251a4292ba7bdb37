#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/HotPlugMonitor.h"

namespace platform {

// Arrival and removal of hidraw interfaces from libudev, filtered on vendor and product id.
// The monitor reads udev on a thread of its own, which Stop wakes and joins.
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
  void Loop(std::stop_token stop, Sink sink);

  uint16_t mVendorId;
  uint16_t mProductId;
  std::mutex mMutex;
  std::jthread mThread;
  int mWake[2] = {-1, -1};
};

}  // namespace platform
