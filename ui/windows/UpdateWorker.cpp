#include "ui/windows/UpdateWorker.h"

void UpdateWorker::Start(std::function<void(const std::atomic<bool>& cancel)> work) {
  Join();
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
