#include "dspmath/ResponseMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dspmath {

namespace {

constexpr double kPi = std::numbers::pi;

// Powers at or below this read as kFloorPowerValue: a deep notch or a far stop band shows as a
// vertical drop to -400 dB rather than as noise.
constexpr double kFloorPower = 1e-8;
constexpr double kFloorPowerValue = 1e-40;
constexpr double kFloorDb = -400.0;

// Range of a crossover's angular cut-off: 0.0025 Hz to 22000 Hz.
constexpr double kMinOmega = 2.0 * kPi * 0.0025 / kSampleRate;
constexpr double kMaxOmega = 2.0 * kPi * 22000.0 / kSampleRate;

// Bessel designs, indexed by the order n (row 0 unused) and the stage.
constexpr double kBesselNorm[9] = {0.0,          1.0,          0.5773502692, 0.4030076571, 0.3086066999,
                                   0.2496411504, 0.2093977333, 0.1802208568, 0.1581178777};
constexpr double kBesselDamping[9][4] = {
    {},
    {},
    {1.7320508076},
    {1.4470803599},
    {1.9159489237, 1.2414059301},
    {1.7745107195, 1.0911344114},
    {1.9595631418, 1.6361402521, 0.9772172032},
    {1.8784433114, 1.5132682086, 0.8878963849},
    {1.9763194659, 1.7869614419, 1.4067624418, 0.8158806765},
};
constexpr double kBesselFrequency[9][4] = {
    {},
    {},
    {1.7320508076},
    {2.5415414011},
    {3.0232649388, 3.3893657927},
    {3.7778936609, 4.2610228013},
    {4.3360270513, 4.5664891522, 5.1491771521},
    {5.0662061498, 5.3792700335, 6.0495276805},
    {5.6548408694, 5.8253532155, 6.2104149036, 6.9593116508},
};
// The first-order stage of an odd Bessel filter, indexed by its stage index (= n / 2).
constexpr double kBesselFirstOrder[4] = {1.0, 2.3221853546, 3.6467385953, 4.9717868586};
// Linkwitz-Riley damping, indexed by n / 2 and the stage.
constexpr double kLinkwitzRileyDamping[5][4] = {
    {}, {2.0}, {1.4142135624, 1.4142135624}, {2.0, 1.0, 1.0}, {1.847759065, 0.7653668647, 1.847759065, 0.7653668647},
};

double ClampOmega(double w) {
  return std::clamp(w, kMinOmega, kMaxOmega);
}

// |H|^2 of one section at z^-1 = c + j*ms. Both polynomials go through Horner's rule from the
// highest power, step for step as complex arithmetic would take them: far into a stop band the
// numerator is a small difference of large terms, and any other order of operations would move
// the result there by more than the curves' rounding.
inline double SectionPower(const Biquad& q, double c, double ms) {
  const double nr1 = q.b2 * c + q.b1;
  const double ni1 = q.b2 * ms;
  const double nr = (nr1 * c - ni1 * ms) + q.b0;
  const double ni = nr1 * ms + ni1 * c;
  const double dr1 = q.a2 * c + q.a1;
  const double di1 = q.a2 * ms;
  const double dr = (dr1 * c - di1 * ms) + 1.0;
  const double di = dr1 * ms + di1 * c;
  return (nr * nr + ni * ni) / (dr * dr + di * di);
}

inline double PowerToDb(double p) {
  if (std::fabs(p) <= kFloorPower) p = kFloorPowerValue;
  return 10.0 * std::log10(p);
}

double ReferenceRate(std::span<const double> grid) {
  // A grid too short to have a second-to-last point can only mean the standard rate.
  return grid.size() >= 2 ? 2.0 * grid[grid.size() - 2] : kSampleRate;
}

inline double GridOmega(double f, double fs) {
  return 2.0 * kPi * f / fs;
}

// The standard grid with cos w and -sin w of every point, computed once: the grid never changes,
// so a curve needs no trigonometry of its own.
struct GridTrig {
  Curve grid;
  Curve cosine;
  Curve minusSine;
};

const GridTrig& StandardTrig() {
  static const GridTrig trig = [] {
    GridTrig t;
    MakeFrequencyGrid(kSampleRate, t.grid);
    const double fs = ReferenceRate(t.grid);
    for (int k = 0; k < kCurvePoints; ++k) {
      const double w = GridOmega(t.grid[k], fs);
      t.cosine[k] = std::cos(w);
      t.minusSine[k] = -std::sin(w);
    }
    return t;
  }();
  return trig;
}

// Sum in dB of many stages and bands, each floored on its own, with one logarithm per point.
// Powers are multiplied; whenever a product leaves a safe range its logarithm is banked, so a
// curve of extreme gains neither overflows nor loses precision in subnormals.
class DbSum {
 public:
  DbSum() {
    mProduct.fill(1.0);
    mDb.fill(0.0);
  }

  void Add(const Biquad& section, const GridTrig& trig) {
    for (int k = 0; k < kCurvePoints; ++k) {
      const double p = SectionPower(section, trig.cosine[k], trig.minusSine[k]);
      if (std::fabs(p) <= kFloorPower) {
        mDb[k] += kFloorDb;
        continue;
      }
      double v = mProduct[k] * p;
      if (!(v < 1e150 && v > 1e-150)) {
        mDb[k] += 10.0 * std::log10(v);
        v = 1.0;
      }
      mProduct[k] = v;
    }
  }

  void AddCrossover(bool lowPass, const CrossoverFilter& filter, const GridTrig& trig) {
    if (filter.bypass) return;
    for (const CrossoverStage& stage : DesignCrossoverStages(lowPass, filter.fs, filter.slope, filter.type)) {
      if (stage.kind != kStageEmpty) Add(StageSection(lowPass, stage), trig);
    }
  }

  void Finish(Curve& total) const {
    for (int k = 0; k < kCurvePoints; ++k) total[k] = mDb[k] + 10.0 * std::log10(mProduct[k]);
  }

 private:
  Curve mProduct;
  Curve mDb;
};

}  // namespace

void MakeFrequencyGrid(double sampleRate, std::span<double> out) {
  const size_t n = out.size();
  if (n == 0) return;
  const double step = std::log10(sampleRate / 2.0) / static_cast<double>(n - 1);
  for (size_t k = 1; k < n; ++k) out[k - 1] = std::pow(10.0, static_cast<double>(k) * step);
  out[n - 1] = sampleRate;
}

const Curve& StandardFrequencyGrid() {
  return StandardTrig().grid;
}

Biquad DesignPeakingBiquad(double sampleRate, double centreHz, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 20.0);
  const double w0 = 2.0 * kPi * centreHz / sampleRate;
  const double s0 = std::sin(w0);
  const double c0 = std::cos(w0);
  const double wl = w0 * (std::sqrt(4.0 * q * q + 1.0) - 1.0) / (2.0 * q);
  double r = std::sin(wl) * s0 / (2.0 * (std::cos(wl) - c0));
  if (a < 1.0) r = r * a;
  const double d = 2.0 * r + s0;
  Biquad s;
  s.a1 = -4.0 * r * c0 / d;
  s.a2 = (2.0 * r - s0) / d;
  s.b0 = (2.0 * r + a * s0) / d;
  s.b1 = s.a1;
  s.b2 = (2.0 * r - a * s0) / d;
  return s;
}

CrossoverStages DesignCrossoverStages(bool lowPass, double cutoffHz, int order, int type) {
  // Clamping first keeps the odd-order step from overflowing; it changes no result.
  int n = std::clamp(order, -1, 9);
  if (type == kLinkwitzRiley && n % 2 != 0) n = n + 1;
  n = std::clamp(n, 1, 8);
  const double wc = ClampOmega(2.0 * kPi * cutoffHz / kSampleRate);

  CrossoverStages stages;
  int remaining = n;
  for (int i = 0; i < kMaxCrossoverStages; ++i) {
    CrossoverStage& stage = stages[i];
    double w = wc;
    if (type == kBessel) w = lowPass ? wc * kBesselNorm[n] : wc / kBesselNorm[n];
    if (remaining == 0) {
      stage = {0.0, std::cos(w), kStageEmpty};
    } else if (remaining >= 2) {
      double d;
      if (type == kLinkwitzRiley) {
        d = kLinkwitzRileyDamping[n / 2][i];
      } else if (type == kBessel) {
        d = kBesselDamping[n][i];
        w = ClampOmega(lowPass ? w * kBesselFrequency[n][i] : w / kBesselFrequency[n][i]);
      } else {
        d = 2.0 * std::sin((2.0 * (n / 2 - 1 - i) + 1.0) * kPi / (2.0 * n));
      }
      const double beta = (2.0 - d * std::sin(w)) / (2.0 + d * std::sin(w));
      stage = {beta, std::cos(w), kStageSecondOrder};
      remaining -= 2;
    } else {
      if (type == kBessel) w = ClampOmega(lowPass ? w * kBesselFirstOrder[i] : w / kBesselFirstOrder[i]);
      const double coefficient = (std::cos(w) + std::sin(w) - 1.0) / (std::cos(w) - std::sin(w) - 1.0);
      stage = {coefficient, std::cos(w), kStageFirstOrder};
      remaining = 0;
    }
  }
  return stages;
}

Biquad StageSection(bool lowPass, const CrossoverStage& stage) {
  const double beta = stage.coefficient;
  const double c = stage.cosine;
  Biquad s;
  if (stage.kind == kStageSecondOrder) {
    const double k = lowPass ? (1.0 + beta) * (1.0 - c) / 4.0 : (1.0 + beta) * (1.0 + c) / 4.0;
    s.b0 = k;
    s.b1 = lowPass ? 2.0 * k : -2.0 * k;
    s.b2 = k;
    s.a1 = -(1.0 + beta) * c;
    s.a2 = beta;
  } else if (stage.kind == kStageFirstOrder) {
    s.b0 = lowPass ? (1.0 + beta) / 2.0 : (1.0 - beta) / 2.0;
    s.b1 = lowPass ? (1.0 + beta) / 2.0 : -(1.0 - beta) / 2.0;
    s.a1 = beta;
  }
  return s;
}

void EvaluateSectionsDb(std::span<const Biquad> sections, std::span<const double> grid, std::span<double> out) {
  const size_t n = std::min(grid.size(), out.size());
  const double fs = ReferenceRate(grid);
  for (size_t k = 0; k < n; ++k) {
    const double w = GridOmega(grid[k], fs);
    const double c = std::cos(w);
    const double ms = -std::sin(w);
    double p = 1.0;
    for (const Biquad& s : sections) p *= SectionPower(s, c, ms);
    out[k] = PowerToDb(p);
  }
}

void CrossoverResponseDb(int selector, int cutoffHz, int order, int type, std::span<const double> grid,
                         std::span<double> out) {
  const bool lowPass = selector == kLowPassFilter;
  const size_t n = std::min(grid.size(), out.size());
  const double fs = ReferenceRate(grid);
  const CrossoverStages stages = DesignCrossoverStages(lowPass, cutoffHz, order, type);
  Biquad sections[kMaxCrossoverStages];
  int count = 0;
  for (const CrossoverStage& stage : stages) {
    if (stage.kind != kStageEmpty) sections[count++] = StageSection(lowPass, stage);
  }
  for (size_t k = 0; k < n; ++k) {
    const double w = GridOmega(grid[k], fs);
    const double c = std::cos(w);
    const double ms = -std::sin(w);
    double db = 0.0;
    for (int i = 0; i < count; ++i) db += PowerToDb(SectionPower(sections[i], c, ms));
    out[k] = db;
  }
}

void PeakingResponseDb(double sampleRate, double centreHz, double gainDb, double q, std::span<const double> grid,
                       std::span<double> out) {
  const Biquad section = DesignPeakingBiquad(sampleRate, centreHz, gainDb, q);
  EvaluateSectionsDb(std::span<const Biquad>(&section, 1), grid, out);
}

bool ChannelResponseCurve(const ChannelCurveInput& channel, Curve& freq, Curve& total) {
  if (channel.bands.empty()) return false;
  const GridTrig& trig = StandardTrig();
  DbSum sum;
  sum.AddCrossover(false, channel.hp, trig);
  sum.AddCrossover(true, channel.lp, trig);
  for (const PeakingBand& band : channel.bands) {
    const double gain = channel.eqBypass || !band.enable ? 0.0 : band.gainDb;
    // A band at 0 dB is exactly flat: nothing to add.
    if (gain == 0.0) continue;
    sum.Add(DesignPeakingBiquad(kSampleRate, band.freq, gain, band.q), trig);
  }
  freq = trig.grid;
  sum.Finish(total);
  return true;
}

}  // namespace dspmath
