#pragma once

#include "tuning/CodeTables.h"
#include "tuning/TuningProfile.h"

// The rules the screen and the edits share, in one place: the ranges of the sliders and of what
// may be typed, and which input boxes a source offers. No widget is asked for any of them.
namespace screen_rules {

struct Range {
  int min;
  int max;
  constexpr int Clamp(int v) const { return v < min ? min : (v > max ? max : v); }
};

// Band gain in tenths of a dB.
inline constexpr Range kBandGainTenths{static_cast<int>(tuning::kMinBandGain * 10), static_cast<int>(tuning::kMaxBandGain * 10)};
// Channel level in tenths of a dB; its minimum reads "off".
inline constexpr Range kChannelLevelTenths{-600, 0};
// Master volume in whole dB; its minimum reads "off".
inline constexpr Range kMainVolumeDb{-60, 0};
// Delay in whole microseconds, up to 15 ms.
inline constexpr Range kDelayUs{0, 15000};
inline constexpr int kDelayStepUs = 21;
// Q as the processor takes it: tenths.
inline constexpr float kQStep = 0.1f;

// A band's Q as the processor takes it in a command: tenths, the hundredths cut off (replies
// carry hundredths, commands only tenths). The model holds it so and the fields show it so.
inline float QAsSent(double q) {
  const long long hundredths = static_cast<long long>(q * 100.0 + (q < 0 ? -0.5 : 0.5));
  return static_cast<float>(static_cast<double>(hundredths / 10) / 10.0);
}
// A typed or dragged Q: the nearest tenth within the band's range.
inline float QOfEntry(double q) {
  const double c = q < tuning::kMinBandQ ? tuning::kMinBandQ : (q > tuning::kMaxBandQ ? tuning::kMaxBandQ : q);
  return QAsSent(static_cast<double>(static_cast<long long>(c * 10.0 + 0.5)) / 10.0);
}

// How many input boxes (inputs 1..n) a source offers: the processor's mixable inputs of that
// source. The two sources the tool does not offer report none in the table, yet their default
// routing uses inputs 1 and 2: a processor that reports one of them shows those two.
inline int InputBoxesOf(int source) {
  if (!tuning::IsValidSource(source)) return 2;
  const int n = tuning::InputCountOf(source);
  return n > 0 ? n : 2;
}

}  // namespace screen_rules
