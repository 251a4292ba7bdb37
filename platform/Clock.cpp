#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <thread>

namespace platform {
namespace {
std::atomic<double> gScale{1.0};

int64_t RealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int64_t Clock::NowMs() {
  return static_cast<int64_t>(static_cast<double>(RealMicros()) / 1000.0 / gScale.load(std::memory_order_relaxed));
}

void Clock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(ToReal(ms));
}

std::chrono::microseconds Clock::ToReal(uint32_t ms) {
  return std::chrono::microseconds(static_cast<int64_t>(ms * 1000.0 * gScale.load(std::memory_order_relaxed)));
}

double Clock::Scale() {
  return gScale.load(std::memory_order_relaxed);
}

void Clock::SetScale(double scale) {
  if (scale > 0.0) gScale.store(scale, std::memory_order_relaxed);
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
