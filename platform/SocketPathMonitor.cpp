#include "platform/SocketPathMonitor.h"

#include <sys/stat.h>

#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace platform {

SocketPathMonitor::SocketPathMonitor(std::string path, GoneProbe connectionGone, uint16_t vendorId, uint16_t productId)
    : mPath(std::move(path)), mGone(std::move(connectionGone)), mVendorId(vendorId), mProductId(productId) {}

SocketPathMonitor::~SocketPathMonitor() {
  Stop();
}

namespace {

// Which socket sits at the path: its inode, 0 for none.
ino_t SocketAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
  return st.st_ino;
}

}  // namespace

bool SocketPathMonitor::Start(Sink sink) {
  std::lock_guard lock(mMutex);
  // The socket present now is the one the start-up connection is made to; only a later one
  // (another inode, or one after none) is an arrival.
  if (!mThread.joinable())
    mThread = std::jthread(
        [this, sink = std::move(sink), seen = SocketAt(mPath)](std::stop_token stop) { Loop(stop, sink, seen); });
  return true;
}

void SocketPathMonitor::Stop() {
  std::jthread thread;
  {
    std::lock_guard lock(mMutex);
    thread = std::move(mThread);
  }
  if (thread.joinable()) {
    thread.request_stop();
    mCond.notify_all();
    thread.join();
  }
}

void SocketPathMonitor::Loop(std::stop_token stop, Sink sink, unsigned long seen) {
  const std::string path = HidInterfacePath(mVendorId, mProductId, "socket:" + mPath);
  bool goneTold = false;
  std::unique_lock lock(mMutex);
  while (!stop.stop_requested()) {
    mCond.wait_for(lock, stop, Clock::Process().ToReal(kIntervalMs), [] { return false; });
    if (stop.stop_requested()) break;
    lock.unlock();
    const bool gone = mGone && mGone();
    if (gone && !goneTold) sink(Event::Removal, path);
    goneTold = gone;
    const ino_t now = SocketAt(mPath);
    if (now != 0 && now != seen) sink(Event::Arrival, path);
    seen = now;
    lock.lock();
  }
}

}  // namespace platform
