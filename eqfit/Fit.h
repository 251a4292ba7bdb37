#pragma once

// An output's EQ fitted to a target: the bands that bring a measured response closest to the
// target over a frequency range, inside what the processor can play.

#include <span>
#include <vector>

#include "eqfit/BandConversion.h"
#include "eqfit/Measurement.h"
#include "tuning/TuningProfile.h"

namespace eqfit {

enum class FitMode { kParametric, kGraphic };

struct FitOptions {
  FitMode mode = FitMode::kParametric;
  int bands = 10;           // parametric: how many bands to place (at most the output's count)
  double maxBoostDb = 6.0;  // the largest boost; cuts go down to the band minimum
  double loHz = 20.0;       // the fitting range
  double hiHz = 20000.0;
  // Measurements are compared by shape: both curves levelled and smoothed. An exact response
  // (a filter's own) is fitted as it is, its level included.
  bool alignLevels = true;
};

struct FitResult {
  std::vector<BandValues> bands;  // parametric: the placed bands; graphic: one per fixed band
  double rmsBeforeDb = 0.0;       // measurement against target over the range (levels aligned)
  double rmsAfterDb = 0.0;        // with the bands
  int evaluations = 0;            // of the optimiser's objective
};

// The frequencies the fit compares at: 1/24 octave apart over lo..hi (graphic mode: every other).
std::vector<double> FitFrequencies(double loHz, double hiHz);

// A response smoothed to 1/6 octave at each of freqs.
std::vector<double> SmoothedAt(const Response& r, const std::vector<double>& freqs);

// The range an output's fit starts with: 20 Hz..20 kHz, 20..200 Hz for the 11-band outputs.
void DefaultFitRange(int bandCount, double& loHz, double& hiHz);

// A response as the response graph draws it, at each grid frequency: smoothed to 1/6 octave,
// less its mean over the grid points in lo..hi (the level the fit aligns); NaN outside the
// response's own span and for an empty response.
std::vector<double> LevelledAt(const Response& r, std::span<const double> grid, double loHz, double hiHz);

// Fits bandCount bands (the output's count: 31 or 11) to bring measurement to target (flat when
// target is empty). Deterministic: the same input gives the same bands. Every band lies inside
// the band ranges and on the processor's steps.
FitResult FitEq(const Response& measurement, const Response& target, int bandCount, const FitOptions& options);

// The fit into channel ch of profile: parametric bands first (in frequency order), the output's
// other bands flat and switched off; graphic gains onto the fixed bands. The EQ bypass follows.
void ApplyFit(const FitResult& fit, FitMode mode, int ch, tuning::TuningProfile& profile);

}  // namespace eqfit
