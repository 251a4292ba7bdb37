// The EQ of the current output fitted to its measurement and target, and the fit applied as one
// edit of the user.
#include "eqfit/Fit.h"
#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/Measurements.h"

bool EqualizerManager::FitCurrentOutput(const eqfit::FitOptions& options, eqfit::FitResult& fit) const {
  const tuning::TuningProfile& live = mSession.Model().live;
  const int ch = std::clamp(live.currChannel, 0, tuning::kChannelCount - 1);
  const eqfit::Response* measured = MeasurementOf(ch);
  if (measured == nullptr) return false;
  const eqfit::Response* target = TargetOf(ch);
  const int bandCount = static_cast<int>(tuning::BandsOf(live, ch).size());
  fit = eqfit::FitEq(*measured, target != nullptr ? *target : eqfit::Response{}, bandCount, options);
  DebugLogA("fit output %d: %zu bands, %.2f dB -> %.2f dB RMS, %d evaluations\n", ch + 1, fit.bands.size(),
            fit.rmsBeforeDb, fit.rmsAfterDb, fit.evaluations);
  return true;
}

void EqualizerManager::ApplyFitToCurrentOutput(const eqfit::FitResult& fit, eqfit::FitMode mode) {
  const int ch = std::clamp(Model().live.currChannel, 0, tuning::kChannelCount - 1);
  // One step for undo, whatever the number of bands it changes.
  GestureScope gesture(*this, "fit eq " + std::to_string(ch), nullptr, false, true);
  tuning::TuningProfile result = Model().live;
  eqfit::ApplyFit(fit, mode, ch, result);
  ApplyChannelFrom(ch, result, mode == eqfit::FitMode::kGraphic);
}
