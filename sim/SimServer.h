#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "sim/VirtualProcessor.h"

namespace sim {

// Serves one VirtualProcessor on a Unix-domain SOCK_SEQPACKET socket: the host connects when it
// opens the device; each packet is one report (65 bytes in, 64 bytes out). One host at a time:
// a second connection is closed at once. Unplugging closes the host's connection and removes the
// socket, so that connecting fails until the processor is plugged in again.
class SimServer {
 public:
  SimServer(std::shared_ptr<VirtualProcessor> processor, std::string path);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Each exchange in hex, one line per report ("> " from the host, "< " to it).
  void SetLog(std::FILE* out) { mLog = out; }

  // Creates the socket; false with a reason when it cannot.
  bool Start(std::string& error);
  // Serves until RequestStop; removes the socket file before it returns.
  void Run();
  // Safe from a signal handler.
  void RequestStop();
  // Safe from a signal handler: plugs the processor out or back in from the serving loop.
  void RequestTogglePlug();

 private:
  bool Listen();
  void StopListening();
  void DropClient();
  void Wake();
  void LogReport(char dir, const uint8_t* bytes, size_t n);

  std::shared_ptr<VirtualProcessor> mProcessor;
  std::string mPath;
  std::FILE* mLog = nullptr;
  int mListenFd = -1;
  int mClientFd = -1;
  int mWakeFd = -1;
  uint64_t mSession = 0;
  int mSubscription = 0;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mToggle{false};
};

}  // namespace sim
