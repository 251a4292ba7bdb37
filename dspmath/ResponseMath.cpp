#include "dspmath/ResponseMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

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

// |B|^2 and |A|^2 of one section at z^-1 = c + j*ms, for a double or a vector of them. Horner's
// rule from the highest power, step for step as complex arithmetic takes it: far into a stop band
// the numerator is a small difference of large terms, and any other order of operations would
// move the result there by more than the curves' rounding.
template <typename T>
__attribute__((always_inline)) inline void SectionPowers(const Biquad& q, const T& c, const T& ms, T& num, T& den) {
  const T nr1 = q.b2 * c + q.b1;
  const T ni1 = q.b2 * ms;
  const T nr = (nr1 * c - ni1 * ms) + q.b0;
  const T ni = nr1 * ms + ni1 * c;
  const T dr1 = q.a2 * c + q.a1;
  const T di1 = q.a2 * ms;
  const T dr = (dr1 * c - di1 * ms) + 1.0;
  const T di = dr1 * ms + di1 * c;
  num = nr * nr + ni * ni;
  den = dr * dr + di * di;
}

inline double SectionPower(const Biquad& q, double c, double ms) {
  double num, den;
  SectionPowers(q, c, ms, num, den);
  return num / den;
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

// One channel's sections evaluated together, a few grid points at a time: the running products
// of the points stay in registers while every section goes over them, in vector code written in
// the vector notation GCC and Clang share.
//
// Each section's power is kept as its numerator |B|^2 and denominator |A|^2, so the ratio needs
// no division per section. A section whose ratio is at or below the floor is counted instead of
// multiplied, and every few sections the two products hand their binary exponents to an integer,
// so that neither overflows nor sinks into subnormals. One division and one logarithm per point
// remain. The bookkeeping holds for sections with coefficients of moderate size and for
// denominators away from zero (a pole on the unit circle): a channel outside that is evaluated
// plainly.
constexpr uint64_t kExponentMask = 0x7ffULL << 52;
constexpr uint64_t kExponentOne = 1023ULL << 52;
// 10 * log10(2): the dB of one binary exponent of a power.
constexpr double kDbPerExponent = 3.0102999566398119521373889472449302676818988146210854131;
// With every coefficient within kMaxCoefficient a power is below 1e41, and with a denominator at
// or above kMinDenominator an unfloored numerator is above 1e-68: kBankEvery sections multiply to
// well within the normal range of a double.
constexpr double kMaxCoefficient = 1e20;
constexpr double kMinDenominator = 1e-60;
constexpr int kBankEvery = 4;

bool FitsBookkeeping(std::span<const Biquad> sections) {
  for (const Biquad& q : sections) {
    for (double v : {q.b0, q.b1, q.b2, q.a1, q.a2}) {
      if (!(std::fabs(v) <= kMaxCoefficient)) return false;  // also for a coefficient that is no number
    }
  }
  return true;
}

// The plain evaluation: each section's power on its own, floored, and added in dB.
void EvaluatePointsPlain(std::span<const Biquad> sections, const double* cosine, const double* minusSine, int count,
                         double* outDb) {
  for (int j = 0; j < count; ++j) {
    double db = 0.0;
    for (const Biquad& q : sections) {
      double num, den;
      SectionPowers(q, cosine[j], minusSine[j], num, den);
      db += PowerToDb(num / den);
    }
    outDb[j] = db;
  }
}

// kBytes / 8 grid points side by side.
template <int kBytes>
struct Lanes {
  typedef double D __attribute__((vector_size(kBytes)));
  typedef uint64_t U __attribute__((vector_size(kBytes)));
  typedef int64_t Mask __attribute__((vector_size(kBytes)));  // a comparison: all ones where true
  static constexpr int kCount = kBytes / 8;
};

// Two vectors of points per block: enough independent work to hide the latency of the products
// without running out of registers.
template <int kBytes>
inline constexpr int kBlockOf = 2 * Lanes<kBytes>::kCount;

// kBlockOf<kBytes> points from `cosine`, `minusSine` into `outDb`; false (nothing written) when
// a denominator came too close to zero.
template <int kBytes>
__attribute__((always_inline)) inline bool EvaluateBlock(std::span<const Biquad> sections, const double* cosine,
                                                         const double* minusSine, double* outDb) {
  using L = Lanes<kBytes>;
  using D = typename L::D;
  using U = typename L::U;
  using Mask = typename L::Mask;
  constexpr int kGroups = 2;
  D c[kGroups], ms[kGroups], num[kGroups], den[kGroups];
  Mask floors[kGroups], inside[kGroups];
  U exponent[kGroups];
  const D one = D{} + 1.0;
  const U mantissa = U{} + ~kExponentMask;
  const U exponentOne = U{} + kExponentOne;
  for (int g = 0; g < kGroups; ++g) {
    std::memcpy(&c[g], cosine + g * L::kCount, sizeof(D));
    std::memcpy(&ms[g], minusSine + g * L::kCount, sizeof(D));
    num[g] = one;
    den[g] = one;
    floors[g] = Mask{};
    inside[g] = Mask{} - 1;
    exponent[g] = U{};
  }
  int sinceBank = 0;
  for (const Biquad& q : sections) {
    for (int g = 0; g < kGroups; ++g) {
      D pn, pd;
      SectionPowers(q, c[g], ms[g], pn, pd);
      inside[g] &= pd >= kMinDenominator;
      // pn / pd <= floor, without the division (pd is a positive sum of squares).
      const Mask floored = pn <= kFloorPower * pd;
      floors[g] -= floored;
      const U keep = (U)floored;
      num[g] *= (D)(((U)one & keep) | ((U)pn & ~keep));
      den[g] *= (D)(((U)one & keep) | ((U)pd & ~keep));
    }
    if (++sinceBank == kBankEvery) {
      sinceBank = 0;
      for (int g = 0; g < kGroups; ++g) {
        // Both are normal and positive: their exponent fields are the binary exponents + 1023.
        const U nb = (U)num[g];
        const U db = (U)den[g];
        exponent[g] += (nb >> 52) - (db >> 52);
        num[g] = (D)((nb & mantissa) | exponentOne);
        den[g] = (D)((db & mantissa) | exponentOne);
      }
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < L::kCount; ++i) {
      if (inside[g][i] == 0) return false;
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < L::kCount; ++i) {
      // The exponent fields were subtracted in unsigned arithmetic: the difference wraps.
      const auto e = static_cast<int64_t>(exponent[g][i]);
      outDb[g * L::kCount + i] = 10.0 * std::log10(num[g][i] / den[g][i]) + kDbPerExponent * static_cast<double>(e) +
                                 kFloorDb * static_cast<double>(floors[g][i]);
    }
  }
  return true;
}

// Every point of the standard grid, kBlockOf<kBytes> at a time.
template <int kBytes>
__attribute__((always_inline)) inline void EvaluateGrid(std::span<const Biquad> sections, const GridTrig& trig,
                                                        Curve& total) {
  constexpr int kBlock = kBlockOf<kBytes>;
  static_assert(kCurvePoints % kBlock == 0);
  for (int k = 0; k < kCurvePoints; k += kBlock) {
    if (!EvaluateBlock<kBytes>(sections, &trig.cosine[k], &trig.minusSine[k], &total[k])) {
      EvaluatePointsPlain(sections, &trig.cosine[k], &trig.minusSine[k], kBlock, &total[k]);
    }
  }
}

// Two points per vector run on every processor of the platforms the tool is built for. Where the
// processor has wider vectors, four or eight points go at once; the results are the same to the
// last bit, as every lane computes the same operations in the same order (no contraction into
// fused multiply-adds: see the build file).
void EvaluateGridBaseline(std::span<const Biquad> sections, const GridTrig& trig, Curve& total) {
  EvaluateGrid<16>(sections, trig, total);
}

using GridEvaluator = void (*)(std::span<const Biquad>, const GridTrig&, Curve&);

struct WidthChoice {
  int bytes;
  GridEvaluator evaluate;
};

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
__attribute__((target("avx2"))) void EvaluateGridAvx2(std::span<const Biquad> sections, const GridTrig& trig,
                                                      Curve& total) {
  EvaluateGrid<32>(sections, trig, total);
}

__attribute__((target("avx512f"))) void EvaluateGridAvx512(std::span<const Biquad> sections, const GridTrig& trig,
                                                           Curve& total) {
  EvaluateGrid<64>(sections, trig, total);
}
#endif

// Widest first.
struct Widths {
  std::array<WidthChoice, 3> choices{};
  std::array<int, 3> bytes{};
  size_t count = 0;
  void Add(int b, GridEvaluator e) {
    choices[count] = {b, e};
    bytes[count] = b;
    ++count;
  }
};

const Widths& SupportedWidths() {
  static const Widths widths = [] {
    Widths w;
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) w.Add(64, EvaluateGridAvx512);
    if (__builtin_cpu_supports("avx2")) w.Add(32, EvaluateGridAvx2);
#endif
    w.Add(16, EvaluateGridBaseline);
    return w;
  }();
  return widths;
}

// The sections of one channel, most of them on the stack.
class SectionList {
 public:
  void Add(const Biquad& s) {
    if (mCount < mLocal.size()) {
      mLocal[mCount++] = s;
      return;
    }
    if (mMore.empty()) mMore.assign(mLocal.begin(), mLocal.end());
    mMore.push_back(s);
    ++mCount;
  }
  void AddCrossover(bool lowPass, const CrossoverFilter& filter) {
    if (filter.bypass) return;
    for (const CrossoverStage& stage : DesignCrossoverStages(lowPass, filter.fs, filter.slope, filter.type)) {
      if (stage.kind != kStageEmpty) Add(StageSection(lowPass, stage));
    }
  }
  std::span<const Biquad> All() const {
    if (!mMore.empty()) return mMore;
    return std::span<const Biquad>(mLocal.data(), mCount);
  }

 private:
  // Two crossovers of four stages and the 31 bands of the largest channel.
  std::array<Biquad, 2 * kMaxCrossoverStages + 31> mLocal;
  size_t mCount = 0;
  std::vector<Biquad> mMore;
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

namespace {

bool ChannelCurve(GridEvaluator evaluate, const ChannelCurveInput& channel, Curve& freq, Curve& total) {
  if (channel.bands.empty()) return false;
  const GridTrig& trig = StandardTrig();
  SectionList sections;
  sections.AddCrossover(false, channel.hp);
  sections.AddCrossover(true, channel.lp);
  for (const PeakingBand& band : channel.bands) {
    const double gain = channel.eqBypass || !band.enable ? 0.0 : band.gainDb;
    // A band at 0 dB is exactly flat: nothing to add.
    if (gain == 0.0) continue;
    sections.Add(DesignPeakingBiquad(kSampleRate, band.freq, gain, band.q));
  }
  freq = trig.grid;
  if (FitsBookkeeping(sections.All())) {
    evaluate(sections.All(), trig, total);
  } else {
    EvaluatePointsPlain(sections.All(), trig.cosine.data(), trig.minusSine.data(), kCurvePoints, total.data());
  }
  return true;
}

}  // namespace

bool ChannelResponseCurve(const ChannelCurveInput& channel, Curve& freq, Curve& total) {
  return ChannelCurve(SupportedWidths().choices[0].evaluate, channel, freq, total);
}

std::span<const int> SupportedVectorWidths() {
  const Widths& w = SupportedWidths();
  return std::span<const int>(w.bytes.data(), w.count);
}

bool ChannelResponseCurveAt(int vectorBytes, const ChannelCurveInput& channel, Curve& freq, Curve& total) {
  const Widths& w = SupportedWidths();
  for (size_t i = 0; i < w.count; ++i) {
    if (w.choices[i].bytes == vectorBytes) return ChannelCurve(w.choices[i].evaluate, channel, freq, total);
  }
  return false;
}

}  // namespace dspmath
