#pragma once

// Magnitude responses of the processor's filters, computed on the host for the curve controls.
// Everything runs at the processor's fixed 48000 Hz and in double precision. Pure functions:
// callers supply every array.

#include <array>
#include <span>

namespace dspmath {

inline constexpr double kSampleRate = 48000.0;
inline constexpr int kCurvePoints = 512;

// One curve: kCurvePoints values index-aligned with the frequency grid (Hz or dB).
using Curve = std::array<double, kCurvePoints>;

// Filter families as the processor numbers them.
inline constexpr int kButterworth = 1;
inline constexpr int kLinkwitzRiley = 2;
inline constexpr int kBessel = 3;

// Filter selector of CrossoverResponseDb, the numbering of the processor's filter commands.
// Any value other than kLowPassFilter means high-pass.
inline constexpr int kLowPassFilter = 1;
inline constexpr int kHighPassFilter = 2;

// Biquad section b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2. A first-order section has
// b2 = a2 = 0.
struct Biquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

inline constexpr int kStageSecondOrder = 1;
inline constexpr int kStageFirstOrder = 0;
inline constexpr int kStageEmpty = -1;

// One stage of a crossover design. coefficient is beta = (1 - alpha) / (1 + alpha) for a
// second-order stage and the section's a1 for a first-order one; cosine is cos(w) of the stage.
struct CrossoverStage {
  double coefficient = 0.0;
  double cosine = 1.0;
  int kind = kStageEmpty;
};

inline constexpr int kMaxCrossoverStages = 4;
using CrossoverStages = std::array<CrossoverStage, kMaxCrossoverStages>;

// out[k - 1] = 10^(k * log10(sampleRate / 2) / (n - 1)) for k = 1 .. n - 1, out[n - 1] = sampleRate.
void MakeFrequencyGrid(double sampleRate, std::span<double> out);

// MakeFrequencyGrid(kSampleRate, kCurvePoints), the grid every curve of the tool shares.
const Curve& StandardFrequencyGrid();

// Boost/cut-symmetric peaking section: a cut of -G dB exactly undoes a boost of +G dB.
Biquad DesignPeakingBiquad(double sampleRate, double centreHz, double gainDb, double q);

// High-pass (lowPass false) or low-pass design of order 1..8 (Linkwitz-Riley rounds odd orders
// up). A type other than Linkwitz-Riley or Bessel is designed as Butterworth.
CrossoverStages DesignCrossoverStages(bool lowPass, double cutoffHz, int order, int type);

// The biquad section of one designed stage (an empty stage gives a flat section).
Biquad StageSection(bool lowPass, const CrossoverStage& stage);

// Magnitude in dB of the product of sections at each grid frequency; the reference sample rate
// is twice the grid's second-to-last value. A power at or below 1e-8 reads as -400 dB.
// Fills min(grid.size(), out.size()) points.
void EvaluateSectionsDb(std::span<const Biquad> sections, std::span<const double> grid, std::span<double> out);

// The filter's response: the sum of its stages' responses, each floored on its own.
void CrossoverResponseDb(int selector, int cutoffHz, int order, int type, std::span<const double> grid,
                         std::span<double> out);

void PeakingResponseDb(double sampleRate, double centreHz, double gainDb, double q, std::span<const double> grid,
                       std::span<double> out);

// A crossover filter as the channel holds it; bypass means off (the curve is flat).
struct CrossoverFilter {
  int fs = 20;
  int type = kButterworth;
  int slope = 0;
  bool bypass = true;
};

struct PeakingBand {
  int freq = 1000;
  double gainDb = 0.0;
  double q = 5.8;
  bool enable = true;
};

struct ChannelCurveInput {
  CrossoverFilter hp;
  CrossoverFilter lp;
  bool eqBypass = false;  // every band counts as 0 dB
  std::span<const PeakingBand> bands;
};

// One channel's displayed curve on the standard grid: high-pass + low-pass + every band.
// freq receives the grid. A channel without bands leaves both arrays alone and returns false.
bool ChannelResponseCurve(const ChannelCurveInput& channel, Curve& freq, Curve& total);

// ChannelResponseCurve evaluates a channel's sections several grid points at a time, in the
// widest vectors the processor has. These are the widths (bytes) it can use here, widest first;
// every width gives the same bits. ChannelResponseCurveAt runs one of them (tests, benchmarks) and
// returns false for a width the processor lacks.
std::span<const int> SupportedVectorWidths();
bool ChannelResponseCurveAt(int vectorBytes, const ChannelCurveInput& channel, Curve& freq, Curve& total);

}  // namespace dspmath
