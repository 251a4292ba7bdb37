/*
 * Builds the two ways to reach a processor, each pairing a transport with a factory for its
 * hot-plug monitor; the factory runs later, once the link it is given exists.
 */
#include "ui/controller/DeviceBackend.h"

#include "device/CommandFrame.h"
#include "device/DspDevice.h"
#include "device/HidApiTransport.h"
#include "device/SocketTransport.h"
#include "platform/SocketPathMonitor.h"
#include "platform/UdevHotPlugMonitor.h"

using device::kProductId;
using device::kVendorId;

DeviceBackend MakeHidBackend() {
  DeviceBackend b;
  b.transport = std::make_unique<device::HidApiTransport>();
  b.makeHotPlug = [](device::DspDevice&) -> std::unique_ptr<platform::HotPlugMonitor> {
    return std::make_unique<platform::UdevHotPlugMonitor>(kVendorId, kProductId);
  };
  return b;
}

DeviceBackend MakeSocketBackend(const std::string& path) {
  DeviceBackend b;
  b.transport = std::make_unique<device::SocketTransport>(path);
  b.makeHotPlug = [path](device::DspDevice& link) -> std::unique_ptr<platform::HotPlugMonitor> {
    // link is captured by reference, so it must outlive the monitor; the callback is true while
    // the link is open but its device unreachable.
    return std::make_unique<platform::SocketPathMonitor>(
        path, [&link] { return link.IsDeviceOpen() && !link.IsDeviceReachable(); }, kVendorId, kProductId);
  };
  return b;
}
