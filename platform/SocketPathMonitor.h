#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/HotPlugMonitor.h"

namespace platform {

// Hot-plug for a processor emulated behind a Unix socket: a listening socket appearing at the
// path (a new one, or the first seen) is an arrival; the emulator closing the connection that the
// tool holds is a removal, which the probe tells (true while a connection is open but its peer has
// gone). Looks every kIntervalMs on a thread of its own.
class SocketPathMonitor : public HotPlugMonitor {
 public:
  using GoneProbe = std::function<bool()>;
  static constexpr uint32_t kIntervalMs = 500;

  SocketPathMonitor(std::string path, GoneProbe connectionGone, uint16_t vendorId, uint16_t productId);
  ~SocketPathMonitor() override;
  SocketPathMonitor(const SocketPathMonitor&) = delete;
  SocketPathMonitor& operator=(const SocketPathMonitor&) = delete;

  bool Start(Sink sink) override;
  void Stop() override;

 private:
  void Loop(std::stop_token stop, Sink sink, unsigned long seen);

  std::string mPath;
  GoneProbe mGone;
  uint16_t mVendorId;
  uint16_t mProductId;
  std::mutex mMutex;
  std::condition_variable_any mCond;
  std::jthread mThread;
};

}  // namespace platform
