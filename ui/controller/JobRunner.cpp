#include "ui/controller/JobRunner.h"

bool JobRunner::Start(int kind, std::function<JobEnd()> job) {
  if (mBusy.load() || kind == 0) return false;
  // A job that ended by itself is joined before the next starts.
  if (mThread.joinable()) mThread.join();
  if (mResume) mResume();
  mKind = kind;
  mEnd = JobEnd{};
  mCancelAsked = false;
  const uintptr_t serial = ++mSerial;
  mBusy = true;
  mThread = std::jthread([this, serial, job = std::move(job)] {
    mEnd = job();
    // The last thing the job does: after this post the UI thread may join it.
    mBusy = false;
    if (mOwner != 0) platform::PostMessage(mOwner, kDone, serial, 0);
  });
  return true;
}

void JobRunner::Cancel() {
  if (!mBusy.load()) return;
  mCancelAsked = true;
  if (mAbandon) mAbandon();
}

int JobRunner::Stop() {
  if (!mThread.joinable()) return 0;
  if (mAbandon) mAbandon();
  mThread.join();
  mThread = std::jthread();
  if (mResume) mResume();
  ++mSerial;  // its end message is stale now
  const int kind = mKind;
  mKind = 0;
  if (kind != 0) ++mEnded;
  return kind;
}

bool JobRunner::Finish(uintptr_t serial, int& kind, JobEnd& end) {
  // A stop has joined it already and taken its place.
  if (serial != mSerial || !mThread.joinable()) return false;
  mThread.join();
  mThread = std::jthread();
  kind = mKind;
  end = mEnd;
  if (mCancelAsked) end.outcome = Outcome::kCancelled;
  mKind = 0;
  ++mEnded;
  if (mResume) mResume();
  return true;
}
