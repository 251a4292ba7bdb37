#pragma once

#include <functional>
#include <memory>
#include <string>

#include "device/HidTransport.h"
#include "platform/HotPlugMonitor.h"

namespace device {
class DspDevice;
}

// How the tool reaches its processor: the transport the device link is built on, and how it
// learns that the processor came or went (a monitor made for the link once it exists).
struct DeviceBackend {
  std::unique_ptr<device::HidTransport> transport;
  std::function<std::unique_ptr<platform::HotPlugMonitor>(device::DspDevice& link)> makeHotPlug;
};

// A processor on USB: hidapi, hot-plug from udev.
DeviceBackend MakeHidBackend();
// An emulator listening on a Unix socket: its socket appearing is an arrival, its hanging up a
// removal.
DeviceBackend MakeSocketBackend(const std::string& path);
