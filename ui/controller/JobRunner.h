#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "device/Outcome.h"
#include "platform/MessagePost.h"

// How one exchange with the processor ended, as every operation reports it to the user.
enum class Outcome {
  kAnswered,     // the processor took it
  kRefused,      // it answered with another acknowledgement than "ready" (ackCode says which)
  kNotAnswered,  // no answer came (timeout, processor gone)
  kCancelled,    // the user stopped it
};

struct JobEnd {
  Outcome outcome = Outcome::kNotAnswered;
  int ackCode = 0;
  static JobEnd Of(bool answered) { return {answered ? Outcome::kAnswered : Outcome::kNotAnswered, 0}; }
  // A device operation's end as the exchange reported it.
  static JobEnd Of(const device::Outcome& o) {
    if (o.IsAnswered()) return {Outcome::kAnswered, 0};
    if (o.IsRefused()) return {Outcome::kRefused, o.ack};
    return {Outcome::kNotAnswered, 0};
  }
};

// The one worker thread of the tool's long operations (read-out, scenes, pushes, the whole-device
// save, the factory default): one at a time, one busy flag. A job runs on an owned std::jthread;
// its end is posted to the owner window (kDone, wParam = its serial) and Finish, on the UI thread,
// joins it and hands out its kind and end. Cancel asks the job to stop between two exchanges;
// Stop also waits for it (disconnect, close) and makes its end message stale.
//
// No Qt: a test drives it with a headless message queue.
class JobRunner {
 public:
  static constexpr uint32_t kDone = 0x7FFF0102;

  JobRunner() = default;
  ~JobRunner() { Stop(); }
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void SetOwner(platform::WindowHandle owner) { mOwner = owner; }
  // What a cancel does to the running job (the sequences' stop flag, the reply waits ended), and
  // what lets the next job run again.
  void SetStopHooks(std::function<void()> abandon, std::function<void()> resume) {
    mAbandon = std::move(abandon);
    mResume = std::move(resume);
  }

  // False (nothing started) while a job runs. kind is the caller's, never 0.
  bool Start(int kind, std::function<JobEnd()> job);
  bool Busy() const { return mBusy.load(); }
  // The kind of the job started last and not finished or stopped, 0 when none.
  int Kind() const { return mKind; }
  // The user asked to stop: the job stops between two exchanges and ends as cancelled.
  void Cancel();
  bool CancelAsked() const { return mCancelAsked; }
  // Stops and joins the job; returns its kind (0 when none ran). Its end message becomes stale.
  int Stop();
  // The owner got kDone: true when it is the current job's, which is then joined; kind and end
  // are its own (a cancelled job ends as kCancelled whatever it returned).
  bool Finish(uintptr_t serial, int& kind, JobEnd& end);
  // Jobs finished or stopped since the start.
  int Ended() const { return mEnded; }

 private:
  platform::WindowHandle mOwner = 0;
  std::function<void()> mAbandon;
  std::function<void()> mResume;
  std::jthread mThread;
  std::atomic<bool> mBusy{false};
  int mKind = 0;
  uintptr_t mSerial = 0;
  JobEnd mEnd;  // written by the job, read after joining it
  bool mCancelAsked = false;
  int mEnded = 0;
};
