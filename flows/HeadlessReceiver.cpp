/*
 * Takes the processor's replies from a queue and applies them to the model, on the caller's thread
 * or on one of its own. WaitForReplies posts a numbered marker behind the waiting messages and
 * sleeps until Handle has met it; mMutex guards the two marker counts.
 */
#include "flows/HeadlessReceiver.h"

#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace tuning {

HeadlessReceiver::HeadlessReceiver(ReplyApplier& applier) : mApplier(applier) {}

HeadlessReceiver::~HeadlessReceiver() {
  Stop();
}

void HeadlessReceiver::Handle(platform::Message& msg) {
  if (msg.id == kMarker) {
    std::lock_guard lock(mMutex);
    // A higher number also releases lower waiters: it was drawn later, so its marker stands behind
    // everything posted before their calls.
    if (msg.wParam > mMarkersSeen) mMarkersSeen = msg.wParam;
    mCond.notify_all();
    return;
  }
  if (msg.id == kStop) return;
  if (!mApplier.Apply(msg) && mOther) mOther(msg);
}

size_t HeadlessReceiver::Drain() {
  size_t n = 0;
  platform::Message msg;
  while (mQueue.Take(msg, 0)) {
    Handle(msg);
    ++n;
  }
  return n;
}

void HeadlessReceiver::Start() {
  if (mThread.joinable()) return;
  mThread = std::thread([this] { Loop(); });
}

void HeadlessReceiver::Stop() {
  if (!mThread.joinable()) return;
  // The stop message queues behind earlier replies, which are applied first; Drain then takes what
  // arrived after it, with no other reader left once join returns.
  platform::PostMessage(mQueue.Handle(), kStop, 0, 0);
  mThread.join();
  Drain();
}

void HeadlessReceiver::Loop() {
  DebugLog(L"reply receiver thread start!\n");
  platform::Message msg;
  for (;;) {
    if (!mQueue.Take(msg, 1000)) continue;
    const bool stop = msg.id == kStop;
    Handle(msg);
    if (stop) break;
  }
  DebugLog(L"reply receiver thread end!\n");
}

void HeadlessReceiver::WaitForReplies() {
  // On the receiver thread itself (a flow started from a reply) nobody else would take the
  // marker: apply what is waiting right here.
  if (!mThread.joinable() || std::this_thread::get_id() == mThread.get_id()) {
    Drain();
    return;
  }
  uint64_t mine;
  {
    std::lock_guard lock(mMutex);
    mine = ++mMarkersSent;
  }
  platform::PostMessage(mQueue.Handle(), kMarker, static_cast<uintptr_t>(mine), 0);
  std::unique_lock lock(mMutex);
  if (!mCond.wait_for(lock, mClock->ToReal(kWaitLimitMs), [&] { return mMarkersSeen >= mine; }))
    DebugLog(L"replies not applied within %u ms\n", kWaitLimitMs);
}

}  // namespace tuning
