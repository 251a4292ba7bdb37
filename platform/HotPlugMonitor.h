#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/MessagePost.h"

namespace platform {

// The device-change message a hot-plug monitor posts to the main window, with the numbers the
// window's handling is written against.
inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr uintptr_t DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr uintptr_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr int DBT_DEVTYP_DEVICEINTERFACE = 5;

// What a device-change message carries: the kind of device and its interface path.
struct DeviceChangeRecord : MessageRecord {
  int deviceType = DBT_DEVTYP_DEVICEINTERFACE;
  std::string path;
};

// The interface path of the processor's HID interface as the monitors report it: the bus, then
// vendor and product id as four hex digits each, then where it was found.
std::string HidInterfacePath(uint16_t vendorId, uint16_t productId, const std::string& where);

// Watches for the processor's USB interface coming and going. Monitors that need a thread own
// it and join it in Stop (and in their destructor).
class HotPlugMonitor {
 public:
  enum class Event { Arrival, Removal };
  // Called on the monitor's thread (or the thread that changed the device); must only hand the
  // event over.
  using Sink = std::function<void(Event event, const std::string& path)>;

  virtual ~HotPlugMonitor() = default;
  // False when this machine cannot tell (logged); the tool then works without hot-plug.
  virtual bool Start(Sink sink) = 0;
  virtual void Stop() = 0;
};

// A sink that posts WM_DEVICECHANGE with a DeviceChangeRecord to a window.
HotPlugMonitor::Sink PostDeviceChangeTo(WindowHandle window);

}  // namespace platform
