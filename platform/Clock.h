#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

// A clock of the system. Every wait, sleep and read timeout goes through one so that tests can
// run the system's long pauses faster: with a scale of 0.01 a 10 s read timeout costs 100 ms of
// real time. The product never changes the scale.
//
// The process has one (Process()), which everything uses that is not given another. The device
// link takes a clock of its own (DspDevice::SetClock), and the flows and the update transfer on
// that link keep its time, so a test can own its time without touching anyone else's. A test may
// also derive from it to see or skip the sleeps.
//
// All values here are in the system's own milliseconds; only the real sleeps are scaled.
class Clock {
 public:
  explicit Clock(double scale = 1.0);
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // The process's clock.
  static Clock& Process();

  // Milliseconds since an arbitrary fixed point, in system time (real time divided by the scale).
  virtual int64_t NowMs() const;
  // Sleeps for ms of system time.
  virtual void SleepMs(uint32_t ms) const;
  // The real duration that ms of system time lasts.
  virtual std::chrono::microseconds ToReal(uint32_t ms) const;

  // Real time per system time; 1.0 unless a test changed it. A change of scale leaves NowMs
  // running on from where it was, so a wait measured across it is not cut short.
  double Scale() const;
  void SetScale(double scale);

 private:
  // NowMs = mBaseMs + (real time since mBaseRealUs) / mScale.
  mutable std::mutex mMutex;
  double mScale;
  int64_t mBaseRealUs;
  double mBaseMs;
};

// Sets the process clock's scale for the life of the object (tests).
class ScopedClockScale {
 public:
  explicit ScopedClockScale(double scale) : mOld(Clock::Process().Scale()) { Clock::Process().SetScale(scale); }
  ~ScopedClockScale() { Clock::Process().SetScale(mOld); }
  ScopedClockScale(const ScopedClockScale&) = delete;
  ScopedClockScale& operator=(const ScopedClockScale&) = delete;

 private:
  double mOld;
};

// The local wall-clock time with milliseconds, for log time stamps.
struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime NowLocal();

}  // namespace platform
