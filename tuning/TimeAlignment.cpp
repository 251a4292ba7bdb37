/*
 * Turns speaker distances into delays by holding back each nearer speaker for the time sound needs
 * to cover its lead over the farthest one. Input is checked before anything is computed, and a
 * delay over the limit refuses the whole result.
 */
#include "tuning/TimeAlignment.h"

#include <cmath>

namespace tuning {
namespace {

std::string OutputList(const std::vector<int>& outputs) {
  std::string out;
  for (int n : outputs) out += (out.empty() ? "CH" : ", CH") + std::to_string(n);
  return out;
}

}  // namespace

double SpeedOfSound(double celsius) {
  return 331.3 + 0.606 * celsius;
}

Alignment ComputeAlignment(const std::array<float, kChannelCount>& distancesCm, double celsius) {
  Alignment a;
  // Written as a negated range test so that a value that is not a number fails it too.
  if (!(celsius >= kMinCabinCelsius && celsius <= kMaxCabinCelsius)) {
    a.result = Alignment::Result::kBadInput;
    a.why = "the cabin temperature must lie between -40 and 70 degrees Celsius";
    return a;
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const float d = distancesCm[ch];
    if (!(d >= 0.0f && d <= kMaxAlignDistanceCm)) a.outputs.push_back(ch + 1);
  }
  if (!a.outputs.empty()) {
    a.result = Alignment::Result::kBadInput;
    a.why = "distances run from 0 (no speaker) to 100 m: " + OutputList(a.outputs);
    return a;
  }
  float farthest = 0.0f;
  for (float d : distancesCm) farthest = std::max(farthest, d);
  const double metresPerSecond = SpeedOfSound(celsius);
  const int maxUs = static_cast<int>(std::lround(kMaxDelayMs * 1000.0f));
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (distancesCm[ch] <= 0.0f) continue;
    // With the farthest speaker at 270 cm, one at 100 cm and 20 degrees, 1.7 m / 343.42 m/s gives
    // 4950 us, stored as 4.95 ms.
    const double seconds = (static_cast<double>(farthest) - distancesCm[ch]) / 100.0 / metresPerSecond;
    const long us = std::lround(seconds * 1e6);
    if (us > maxUs) a.outputs.push_back(ch + 1);
    a.delayMs[ch] = static_cast<float>(us) / 1000.0f;
  }
  if (!a.outputs.empty()) {
    a.result = Alignment::Result::kSpreadTooLarge;
    // Clears the delays already computed, so a refusal carries no partial alignment.
    a.delayMs = {};
    a.why = "the speakers lie too far apart for the 15 ms the processor delays: " + OutputList(a.outputs) +
            " would need more";
  }
  return a;
}

}  // namespace tuning
