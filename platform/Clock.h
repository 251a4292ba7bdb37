#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// The one clock of the system. Every wait, sleep and read timeout goes through it so that
// tests can run the system's long pauses faster: with a scale of 0.01 a 10 s read timeout
// costs 100 ms of real time. The product never changes the scale.
//
// All values here are in the system's own milliseconds; only the real sleeps are scaled.
class Clock {
 public:
  // Milliseconds since an arbitrary fixed point, in system time (real time divided by the scale).
  static int64_t NowMs();

  // Sleeps for ms of system time.
  static void SleepMs(uint32_t ms);

  // The real duration that ms of system time lasts.
  static std::chrono::microseconds ToReal(uint32_t ms);

  // Real time per system time; 1.0 unless a test changed it.
  static double Scale();
  static void SetScale(double scale);
};

// Sets the clock's scale for the life of the object (tests).
class ScopedClockScale {
 public:
  explicit ScopedClockScale(double scale) : mOld(Clock::Scale()) { Clock::SetScale(scale); }
  ~ScopedClockScale() { Clock::SetScale(mOld); }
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
