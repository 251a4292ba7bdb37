/*
 * Scaled time is computed from the steady clock, so setting the wall clock does not move it; only
 * NowLocal reads the calendar time.
 */
#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace platform {
namespace {

int64_t RealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A scale of zero or less falls back to 1.0, because NowMs divides by it.
Clock::Clock(double scale) : mScale(scale > 0.0 ? scale : 1.0), mBaseRealUs(RealMicros()), mBaseMs(0.0) {}

Clock& Clock::Process() {
  static Clock process;
  return process;
}

int64_t Clock::NowMs() const {
  const int64_t real = RealMicros();
  std::lock_guard lock(mMutex);
  return static_cast<int64_t>(mBaseMs + static_cast<double>(real - mBaseRealUs) / 1000.0 / mScale);
}

double Clock::Scale() const {
  std::lock_guard lock(mMutex);
  return mScale;
}

void Clock::SetScale(double scale) {
  if (scale <= 0.0) return;
  const int64_t real = RealMicros();
  std::lock_guard lock(mMutex);
  // Bank the time elapsed at the old scale before base and scale change: 50 real ms at 0.01 add
  // 5000.
  mBaseMs += static_cast<double>(real - mBaseRealUs) / 1000.0 / mScale;
  mBaseRealUs = real;
  mScale = scale;
}

void Clock::SleepMs(uint32_t ms) const {
  // ToReal is virtual, so an override also changes this sleep; the mutex is free again before
  // sleeping.
  std::this_thread::sleep_for(ToReal(ms));
}

std::chrono::microseconds Clock::ToReal(uint32_t ms) const {
  // Scale() takes mMutex, so never call this with it held.
  return std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 * Scale()));
}

LocalTime NowLocal() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

}  // namespace platform
