#pragma once

// Time alignment from speaker distances: the delay that makes the sound of every output reach
// the listening position together with that of the farthest speaker.

#include <array>
#include <string>
#include <vector>

#include "tuning/TuningProfile.h"

namespace tuning {

inline constexpr float kCmPerInch = 2.54f;
// Distances and temperatures the calculation takes.
inline constexpr float kMaxAlignDistanceCm = 10000.0f;
inline constexpr float kMinCabinCelsius = -40.0f;
inline constexpr float kMaxCabinCelsius = 70.0f;

// Speed of sound in air at a temperature, m/s.
double SpeedOfSound(double celsius);

struct Alignment {
  enum class Result { kOk, kSpreadTooLarge, kBadInput };
  Result result = Result::kOk;
  // Per output, in ms, rounded to the processor's 1 us; the farthest speaker and empty outputs
  // (distance 0) get 0.
  std::array<float, kChannelCount> delayMs{};
  // With kSpreadTooLarge: the outputs (1..8) whose delay would pass 15 ms. With kBadInput: the
  // outputs whose distance is not a distance (negative, not a number, beyond 100 m).
  std::vector<int> outputs;
  // Why it was refused, in words; empty when it was not.
  std::string why;
};

// distancesCm: per output, 0 for an empty output.
Alignment ComputeAlignment(const std::array<float, kChannelCount>& distancesCm,
                           double celsius = kDefaultCabinTemperature);

}  // namespace tuning
