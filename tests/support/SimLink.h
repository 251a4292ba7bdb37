#pragma once

// A device link over the in-process virtual processor, and a recorder of what the host writes
// to it. Needs tavrin_sim.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Frames.h"
#include "device/DspDevice.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"

namespace testsupport {

// Records every frame the host writes to a virtual processor (in order), and calls onWrite with
// the count so far, before the processor answers: the place to arm a fault for that command.
class HostWrites {
 public:
  explicit HostWrites(sim::VirtualProcessor& vp) : mVp(vp) {
    vp.SetReportObserver([this](bool fromHost, const uint8_t* r, size_t n) {
      if (!fromHost) return;
      std::function<void(size_t, const Frame&)> hook;
      Frame f = DecodeWritten(r, n);
      size_t count = 0;
      {
        std::lock_guard lock(mMutex);
        mFrames.push_back(f);
        count = mFrames.size();
        hook = onWrite;
      }
      if (hook) hook(count, f);
    });
  }
  ~HostWrites() { mVp.SetReportObserver(nullptr); }
  HostWrites(const HostWrites&) = delete;
  HostWrites& operator=(const HostWrites&) = delete;

  std::vector<Frame> Frames() {
    std::lock_guard lock(mMutex);
    return mFrames;
  }
  size_t Count() {
    std::lock_guard lock(mMutex);
    return mFrames.size();
  }
  void Clear() {
    std::lock_guard lock(mMutex);
    mFrames.clear();
  }
  // Set before the writes it should see; runs on the writing thread.
  void OnWrite(std::function<void(size_t count, const Frame& frame)> hook) {
    std::lock_guard lock(mMutex);
    onWrite = std::move(hook);
  }

 private:
  sim::VirtualProcessor& mVp;
  std::mutex mMutex;
  std::vector<Frame> mFrames;
  std::function<void(size_t, const Frame&)> onWrite;
};

// A device link on a virtual processor of its own.
struct SimLink {
  explicit SimLink(const sim::SimConfig& config = {}, bool open = true)
      : vp(std::make_shared<sim::VirtualProcessor>(config)),
        link(std::make_unique<device::DspDevice>(std::make_unique<sim::SimTransport>(vp))) {
    if (open) link->OpenHIDDevice();
  }
  ~SimLink() { link.reset(); }
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  device::DspDevice& operator*() { return *link; }
  device::DspDevice* operator->() { return link.get(); }

  std::shared_ptr<sim::VirtualProcessor> vp;
  std::unique_ptr<device::DspDevice> link;
};

// Waits for plug events raised by the processor's timer.
class PlugWatch {
 public:
  explicit PlugWatch(sim::VirtualProcessor& vp) : mVp(vp) {
    mId = vp.SubscribePlug([this](bool plugged) {
      std::lock_guard lk(mMutex);
      mEvents.push_back(plugged);
      mCv.notify_all();
    });
  }
  ~PlugWatch() { mVp.UnsubscribePlug(mId); }
  // True once the events seen so far end with the wanted state (real time limit).
  bool WaitFor(bool plugged, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock lk(mMutex);
    return mCv.wait_for(lk, limit, [&] { return !mEvents.empty() && mEvents.back() == plugged; });
  }
  // True once n events have been seen in all.
  bool WaitForCount(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock lk(mMutex);
    return mCv.wait_for(lk, limit, [&] { return mEvents.size() >= n; });
  }
  std::vector<bool> Events() {
    std::lock_guard lk(mMutex);
    return mEvents;
  }

 private:
  sim::VirtualProcessor& mVp;
  int mId = 0;
  std::mutex mMutex;
  std::condition_variable mCv;
  std::vector<bool> mEvents;
};

}  // namespace testsupport
