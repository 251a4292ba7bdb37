#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/MessagePost.h"

namespace device {
class DspDevice;
}

// The one worker thread of an update window. It is owned and joined, never detached: the window
// that starts it ends it (Cancel, then Join) before it goes away, so the worker never posts to a
// window that is gone, and the main window joins it before the device link closes.
class UpdateWorker {
 public:
  UpdateWorker() = default;
  ~UpdateWorker() { Join(); }
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  // Starts work on a new thread; a worker that ended by itself is joined first. The work reads
  // the flag between its steps.
  void Start(std::function<void(const std::atomic<bool>& cancel)> work);
  // Sends one image file to the processor on the worker and tells window how it goes: startMessage
  // (0 for none) once the processor took the start, WM_UPGRADE_PROGRESS at each new percent, then
  // WM_UPGRADE_FINISHED, WM_UPGRADE_START_FAILED or WM_UPGRADE_FAILED (wParam 1 when cancelled).
  // who names the window in the log.
  void StartTransfer(device::DspDevice& link, const std::string& path, platform::WindowHandle window,
                     uint32_t startMessage, const wchar_t* who);
  // Asks the work to stop after its current step.
  void Cancel() { mCancel = true; }
  // Waits for the thread to end.
  void Join();
  bool Running() const { return mRunning.load(); }

 private:
  std::atomic<bool> mCancel{false};
  std::atomic<bool> mRunning{false};
  std::thread mThread;
};
