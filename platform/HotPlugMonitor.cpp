/*
 * Builds the path text that names the processor's interface in hot-plug events, and wraps such
 * events as window messages that carry their own copy of the path.
 */
#include "platform/HotPlugMonitor.h"

#include <cstdio>
#include <memory>

namespace platform {

std::string HidInterfacePath(uint16_t vendorId, uint16_t productId, const std::string& where) {
  char head[32];
  // Ids 0x0483 and 0x5750 give "HID#0483#5750#", padded to four digits.
  std::snprintf(head, sizeof head, "HID#%04x#%04x#", vendorId, productId);
  return head + where;
}

HotPlugMonitor::Sink PostDeviceChangeTo(WindowHandle window) {
  return [window](HotPlugMonitor::Event event, const std::string& path) {
    auto rec = std::make_unique<DeviceChangeRecord>();
    rec->path = path;
    PostMessage(window, WM_DEVICECHANGE,
                event == HotPlugMonitor::Event::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0,
                std::move(rec));
  };
}

}  // namespace platform
