/*
 * Runs one piece of work at a time on a joinable thread and turns a firmware transfer's progress
 * and outcome into messages posted to a window.
 */
#include "ui/windows/UpdateWorker.h"

#include "device/WindowMessages.h"
#include "firmware/UpgradeRunner.h"
#include "platform/DebugLog.h"

void UpdateWorker::Start(std::function<void(const std::atomic<bool>& cancel)> work) {
  Join();
  // Reset only after Join, because the previous work reads this same flag; mRunning is set before
  // the thread exists, so work that ends at once can't have its false overwritten.
  mCancel = false;
  mRunning = true;
  mThread = std::thread([this, work = std::move(work)] {
    work(mCancel);
    mRunning = false;
  });
}

void UpdateWorker::Join() {
  if (mThread.joinable()) mThread.join();
}

void UpdateWorker::StartTransfer(device::DspDevice& link, const std::string& path, platform::WindowHandle window,
                                 uint32_t startMessage, const wchar_t* who) {
  // The path is copied, but link and who are kept as pointers and must outlive the thread.
  Start([link = &link, path, window, startMessage, who](const std::atomic<bool>& cancel) {
    DebugLog(L"%ls thread start!\n", who);
    firmware::UpgradeRunner runner(*link);
    // Starts below zero so that a first report of 0 is posted; reports 0, 0, 1 give two messages.
    int shown = -1;
    const firmware::RunOutcome out = runner.Run(
        path, cancel,
        [window, startMessage] {
          if (startMessage != 0) platform::PostMessage(window, startMessage, 0, 0);
        },
        [&shown, window](int p) {
          if (p == shown) return;
          shown = p;
          platform::PostMessage(window, device::WM_UPGRADE_PROGRESS, static_cast<uintptr_t>(p), 0);
        });
    switch (out.result) {
      case firmware::RunResult::kStartFailed:
        platform::PostMessage(window, device::WM_UPGRADE_START_FAILED, 0, 0);
        break;
      case firmware::RunResult::kDone:
        platform::PostMessage(window, device::WM_UPGRADE_FINISHED, 0, 0);
        break;
      case firmware::RunResult::kFailed:
        platform::PostMessage(window, device::WM_UPGRADE_FAILED, 0, 0);
        break;
      case firmware::RunResult::kCancelled:
        platform::PostMessage(window, device::WM_UPGRADE_FAILED, 1, 0);
        break;
    }
    DebugLog(L"%ls thread end!\n", who);
  });
}
