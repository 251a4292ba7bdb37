/*
 * Fills the response graph from a default-constructed profile, so no settings have to be loaded
 * first. Bands and crossover points are handed over for the current channel only, the curves for
 * every channel.
 */
#include "ui/windows/DemoCurves.h"

#include "tuning/ModelHelpers.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/WindowImplBase.h"

bool ShowDefaultProfileCurves(WindowImplBase& window) {
  auto* eq = window.FindControl<UIEqualizer>(QStringLiteral("equalizer"));
  if (eq == nullptr) return false;
  const tuning::TuningProfile profile;
  UIEqualizer::CurveSet freq{};
  UIEqualizer::CurveSet level{};
  UIEqualizer::ShowFlags show{};
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    tuning::ComputeChannelCurve(profile, ch, freq[ch], level[ch]);
    show[ch] = 1;
  }
  // Zero-based, so this is channel 1.
  constexpr int kCurrent = 0;
  const auto bands = tuning::BandsOf(profile, kCurrent);
  eq->setEqBands(bands.data(), static_cast<int>(bands.size()), -1);
  const tuning::Crossover& x = profile.channels[kCurrent].crossover;
  eq->setCurEqHpLp(x.hp.fs, x.lp.fs);
  eq->setCurves(freq, level, tuning::kChannelCount, kCurrent, show);
  return true;
}
