/*
 * Lets a worker wait for the UI thread by numbered markers. WaitForReplies posts one and sleeps,
 * MarkerArrived wakes it, and Abandon releases it early. One mutex guards the counters and the
 * flag.
 */
#include "ui/controller/UiReplyPump.h"

#include "platform/Clock.h"
#include "platform/DebugLog.h"

void UiReplyPump::SetWindow(platform::WindowHandle window) {
  std::lock_guard lock(mMutex);
  mWindow = window;
  mUiThread = std::this_thread::get_id();
}

void UiReplyPump::WaitForReplies() {
  std::unique_lock lock(mMutex);
  if (std::this_thread::get_id() == mUiThread || mAbandoned || mWindow == 0) return;
  const uint64_t n = ++mSent;
  const platform::WindowHandle window = mWindow;
  lock.unlock();
  if (!platform::PostMessage(window, kMarker, static_cast<uintptr_t>(n), 0)) return;
  lock.lock();
  // A marker handled before the lock is retaken is not missed: the condition is tested before
  // sleeping, and a later marker's number satisfies it too.
  const bool arrived =
      mCond.wait_for(lock, platform::Clock::Process().ToReal(kLimitMs), [&] { return mSeen >= n || mAbandoned; });
  if (!arrived) DebugLogA("replies not all applied after %u ms, going on\n", kLimitMs);
}

void UiReplyPump::MarkerArrived(uintptr_t n) {
  {
    std::lock_guard lock(mMutex);
    if (n > mSeen) mSeen = n;
  }
  mCond.notify_all();
}

void UiReplyPump::Abandon() {
  {
    std::lock_guard lock(mMutex);
    mAbandoned = true;
  }
  mCond.notify_all();
}

void UiReplyPump::Resume() {
  std::lock_guard lock(mMutex);
  mAbandoned = false;
}
