#include "eqfit/BandConversion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "tuning/TuningProfile.h"

namespace eqfit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFs = dspmath::kSampleRate;

double Omega(double hz) {
  return 2.0 * kPi * hz / kFs;
}

double QuantGain(int tenths) {
  return tenths / 10.0;
}

// Largest error and the sum of squares: the first decides, the second breaks ties.
struct Score {
  double max = 0.0;
  double sq = 0.0;
  size_t at = 0;  // the point of the largest error
  void Add(double e, size_t i) {
    if (max < e) {
      max = e;
      at = i;
    }
    sq += e * e;
  }
  bool operator<(const Score& o) const { return max < o.max - 1e-12 || (std::fabs(max - o.max) <= 1e-12 && sq < o.sq); }
};

// |b0 + b1 z + b2 z^2|^2 at z = e^-jw written in phi, which keeps the precision of the complex form
// at low frequencies (the plain cos w / cos 2w form cancels there).
double PowerAt(double b0, double b1, double b2, double phi) {
  const double sum = b0 + b1 + b2;
  return sum * sum - phi * (b0 * b1 + b1 * b2 + 4.0 * b0 * b2) + phi * phi * b0 * b2;
}

// The comparison points from the one nearest hz outwards, alternately below and above: where a
// band's candidates differ most, so that a losing candidate shows within the first few points.
std::vector<size_t> CentreOut(double hz) {
  const auto& pts = ComparisonFrequencies();
  std::vector<size_t> order;
  order.reserve(pts.size());
  const size_t c = static_cast<size_t>(std::lower_bound(pts.begin(), pts.end(), hz) - pts.begin());
  size_t below = c, above = c;  // [below, above) taken
  while (order.size() < pts.size()) {
    if (above < pts.size()) order.push_back(above++);
    if (below > 0) order.push_back(--below);
  }
  return order;
}

}  // namespace

// A fuzz build checks what the searches and the import do with what they are given (ranges,
// indices, decisions), not how closely a band matches, and runs thousands of inputs a second:
// there every eighth point of the 1/24-octave grid (1/3 octave, as the fit in Fit.cpp) is
// compared.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t kComparisonStride = 8;
#else
constexpr size_t kComparisonStride = 1;
#endif

const std::vector<double>& ComparisonFrequencies() {
  static const std::vector<double> points = [] {
    std::vector<double> out;
    size_t k = 0;
    for (double f : dspmath::StandardFrequencyGrid())
      if (f >= 20.0 && f <= 20000.0 && k++ % kComparisonStride == 0) out.push_back(f);
    return out;
  }();
  return points;
}

// phi = 4 sin^2(w/2) at each comparison frequency, so that a section's response there needs no
// trigonometry and no complex arithmetic: the searches evaluate thousands of sections on the
// same points.
const std::vector<double>& ComparisonPhi() {
  static const std::vector<double> phi = [] {
    std::vector<double> out;
    for (double hz : ComparisonFrequencies()) {
      out.push_back(PhiOf(hz));
    }
    return out;
  }();
  return phi;
}

double PhiOf(double hz) {
  const double h = std::sin(Omega(hz) / 2.0);
  return 4.0 * h * h;
}

double SectionDbPhi(const dspmath::Biquad& s, double phi) {
  const double n = PowerAt(s.b0, s.b1, s.b2, phi);
  const double d = PowerAt(1.0, s.a1, s.a2, phi);
  if (n <= 0.0 || d <= 0.0) return -400.0;
  return 10.0 * std::log10(n / d);
}

double SectionsDbPhi(std::span<const dspmath::Biquad> sections, double phi) {
  // Each section within the processor's band ranges moves the product by at most 10^+-4, so a
  // product of a few dozen neither overflows nor underflows; a silent section is floored on its own.
  double product = 1.0, floored = 0.0;
  for (const dspmath::Biquad& s : sections) {
    const double n = PowerAt(s.b0, s.b1, s.b2, phi);
    const double d = PowerAt(1.0, s.a1, s.a2, phi);
    if (n <= 0.0 || d <= 0.0) {
      floored -= 400.0;
      continue;
    }
    product *= n / d;
  }
  if (!(product > 0.0) || !std::isfinite(product)) return -400.0 + floored;
  return 10.0 * std::log10(product) + floored;
}

double SectionDb(const dspmath::Biquad& s, double hz) { return SectionDbPhi(s, PhiOf(hz)); }

dspmath::Biquad CookbookPeaking(double hz, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = Omega(hz);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  const double a0 = 1.0 + alpha / a;
  return {(1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha / a) / a0};
}

dspmath::Biquad CookbookPass(bool lowPass, int order, double hz, double q) {
  const double w0 = Omega(hz);
  if (order == 1) {
    const double k = std::tan(w0 / 2.0);
    const double a1 = (k - 1.0) / (k + 1.0);
    if (lowPass) return {k / (k + 1.0), k / (k + 1.0), 0.0, a1, 0.0};
    return {1.0 / (k + 1.0), -1.0 / (k + 1.0), 0.0, a1, 0.0};
  }
  const double c = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  const double b1 = lowPass ? (1.0 - c) : -(1.0 + c);
  const double b0 = lowPass ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
  return {b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

dspmath::Biquad CookbookSection(const ListedFilter& l) {
  const double w0 = Omega(l.freqHz);
  const double c = std::cos(w0);
  const double sn = std::sin(w0);
  switch (l.kind) {
    case FilterKind::kLowShelf:
    case FilterKind::kHighShelf: {
      const double a = std::pow(10.0, l.gainDb / 40.0);
      double alpha = sn / (2.0 * kButterworthQ);
      if (l.hasQ && l.q > 0.0) {
        alpha = sn / (2.0 * l.q);
      } else if (l.slopeDb > 0.0) {
        const double s = l.slopeDb / 12.0;
        alpha = sn / 2.0 * std::sqrt(std::max(0.0, (a + 1.0 / a) * (1.0 / s - 1.0) + 2.0));
      }
      const double r = 2.0 * std::sqrt(a) * alpha;
      const double sign = l.kind == FilterKind::kLowShelf ? 1.0 : -1.0;
      const double b0 = a * ((a + 1.0) - sign * (a - 1.0) * c + r);
      const double b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * c);
      const double b2 = a * ((a + 1.0) - sign * (a - 1.0) * c - r);
      const double a0 = (a + 1.0) + sign * (a - 1.0) * c + r;
      const double a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * c);
      const double a2 = (a + 1.0) + sign * (a - 1.0) * c - r;
      return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    }
    case FilterKind::kNotch:
    case FilterKind::kBandPass:
    case FilterKind::kAllPass: {
      const double alpha = sn / (2.0 * (l.q > 0.0 ? l.q : kButterworthQ));
      const double a0 = 1.0 + alpha;
      if (l.kind == FilterKind::kNotch) return {1.0 / a0, -2.0 * c / a0, 1.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
      if (l.kind == FilterKind::kBandPass) return {alpha / a0, 0.0, -alpha / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
      return {(1.0 - alpha) / a0, -2.0 * c / a0, 1.0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    default:
      return {};
  }
}

// The processor band normalised like the cookbook one is [1 + A*t, -2c, 1 - A*t] over
// [1 + t, -2c, 1 - t] (A = 10^(G/20)) for a boost, and the mirror of that for a cut, with
// t = (cos wl - cos w0) / sin wl from the band's lower edge wl. The cookbook section has the same
// form with t = alpha / 10^(|G|/40); equal t, equal response.
double ProcessorQOf(double hz, double gainDb, double cookbookQ) {
  const double w0 = Omega(hz);
  const double c0 = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * cookbookQ);
  const double t = alpha / std::pow(10.0, std::fabs(gainDb) / 40.0);
  // (cos wl - c0) / sin wl = t  <=>  cos(wl + atan t) = c0 / sqrt(1 + t^2)
  const double wl = std::acos(c0 / std::sqrt(1.0 + t * t)) - std::atan(t);
  const double x = wl / w0;  // = (sqrt(4Q^2 + 1) - 1) / (2Q)
  return x / (1.0 - x * x);
}

double CookbookQOf(double hz, double gainDb, double processorQ) {
  const double w0 = Omega(hz);
  const double x = (std::sqrt(4.0 * processorQ * processorQ + 1.0) - 1.0) / (2.0 * processorQ);
  const double wl = w0 * x;
  const double t = (std::cos(wl) - std::cos(w0)) / std::sin(wl);
  const double alpha = t * std::pow(10.0, std::fabs(gainDb) / 40.0);
  return std::sin(w0) / (2.0 * alpha);
}

double ProcessorBandDb(const BandValues& band, double hz) {
  return SectionDb(dspmath::DesignPeakingBiquad(kFs, band.freq, band.gainDb, band.q), hz);
}

PeakingMatch MatchPeaking(double hz, double gainDb, double cookbookQ) {
  const auto& pts = ComparisonFrequencies();
  const auto& phi = ComparisonPhi();
  std::vector<double> target(pts.size());
  const dspmath::Biquad cook = CookbookPeaking(hz, gainDb, cookbookQ);
  for (size_t i = 0; i < pts.size(); ++i) target[i] = SectionDbPhi(cook, phi[i]);

  const int fMin = tuning::kMinFrequency, fMax = tuning::kMaxFrequency;
  const int gMin = static_cast<int>(std::lround(tuning::kMinBandGain * 10)),
            gMax = static_cast<int>(std::lround(tuning::kMaxBandGain * 10));
  const int qMin = static_cast<int>(std::lround(tuning::kMinBandQ * 10)),
            qMax = static_cast<int>(std::lround(tuning::kMaxBandQ * 10));

  PeakingMatch m;
  const double hzIn = std::clamp(hz, static_cast<double>(fMin), static_cast<double>(fMax));
  const double exactQ = ProcessorQOf(hzIn, gainDb, cookbookQ);
  m.clamped = hz < fMin - 0.5 || hz > fMax + 0.5 || gainDb < gMin / 10.0 - 0.05 || gainDb > gMax / 10.0 + 0.05 ||
              !(exactQ >= qMin / 10.0 - 0.05) || !(exactQ <= qMax / 10.0 + 0.05);

  // Search the processor's lattice (hertz, tenths of dB, tenths of Q) from the rounded exact
  // match, keeping the neighbour closest to the cookbook response.
  // A candidate whose largest error exceeds the best one's by more than a tie cannot win: its
  // scoring stops there. It is tried first where the best candidate errs most, then from the
  // centre outwards, which tells most losing neighbours within a few points; a candidate that
  // passes is scored in the points' order.
  const std::vector<size_t> order = CentreOut(hzIn);
  std::vector<double> errs(pts.size());
  auto score = [&](int f, int g, int q, double bound, size_t probe) {
    const dspmath::Biquad s = dspmath::DesignPeakingBiquad(kFs, f, QuantGain(g), q / 10.0);
    Score sc;
    sc.max = std::numeric_limits<double>::infinity();
    if (std::fabs(SectionDbPhi(s, phi[probe]) - target[probe]) > bound) return sc;
    for (size_t i : order) {
      errs[i] = std::fabs(SectionDbPhi(s, phi[i]) - target[i]);
      if (errs[i] > bound) return sc;
    }
    sc = Score{};
    for (size_t i = 0; i < pts.size(); ++i) sc.Add(errs[i], i);
    return sc;
  };
  int f = static_cast<int>(std::lround(hzIn));
  int g =
      static_cast<int>(std::lround(std::clamp(gainDb * 10.0, static_cast<double>(gMin), static_cast<double>(gMax))));
  int q = static_cast<int>(std::lround(
      std::clamp(std::isfinite(exactQ) ? exactQ * 10.0 : qMax, static_cast<double>(qMin), static_cast<double>(qMax))));
  f = std::clamp(f, fMin, fMax);
  Score best = score(f, g, q, std::numeric_limits<double>::infinity(), 0);
  const int fBig = std::max(1, f / 40);
  const int steps[][3] = {{fBig, 4, 4}, {std::max(1, f / 400), 1, 1}, {1, 1, 1}};
  for (const auto& st : steps) {
    for (int round = 0; round < 60; ++round) {
      bool improved = false;
      for (int axis = 0; axis < 3; ++axis) {
        for (int dir : {-1, 1}) {
          int nf = f, ng = g, nq = q;
          if (axis == 0) nf = std::clamp(f + dir * st[0], fMin, fMax);
          if (axis == 1) ng = std::clamp(g + dir * st[1], gMin, gMax);
          if (axis == 2) nq = std::clamp(q + dir * st[2], qMin, qMax);
          if (nf == f && ng == g && nq == q) continue;
          const Score s = score(nf, ng, nq, best.max + 1e-12, best.at);
          if (s < best) {
            best = s;
            f = nf;
            g = ng;
            q = nq;
            improved = true;
          }
        }
      }
      if (!improved) break;
    }
  }
  m.band = {f, static_cast<float>(QuantGain(g)), static_cast<float>(q / 10.0)};
  m.maxErrorDb = best.max;
  return m;
}

double RefineBandsTogether(std::vector<BandValues>& bands, const std::vector<double>& target) {
  const auto& pts = ComparisonFrequencies();
  const auto& phi = ComparisonPhi();
  const size_t n = bands.size();
  std::vector<std::vector<double>> each(n, std::vector<double>(pts.size()));
  auto fill = [&](const BandValues& b, std::vector<double>& out) {
    const dspmath::Biquad s = dspmath::DesignPeakingBiquad(kFs, b.freq, b.gainDb, b.q);
    for (size_t i = 0; i < pts.size(); ++i) out[i] = SectionDbPhi(s, phi[i]);
  };
  std::vector<double> sum(pts.size(), 0.0);
  for (size_t k = 0; k < n; ++k) {
    fill(bands[k], each[k]);
    for (size_t i = 0; i < pts.size(); ++i) sum[i] += each[k][i];
  }
  // The score of band k replaced by b, its response left in trial; nothing when the largest
  // difference cannot fall below bound. The scoring stops at the first point that shows it
  // (trial then filled only in part), trying first the point where the bands err most now, then
  // from the band's centre outwards.
  std::vector<double> trial(pts.size()), errs(pts.size());
  std::vector<std::vector<size_t>> orders;
  for (const BandValues& b : bands) orders.push_back(CentreOut(b.freq));
  auto scoreWith = [&](size_t k, const BandValues& b, double bound, size_t probe) -> std::optional<Score> {
    const dspmath::Biquad s = dspmath::DesignPeakingBiquad(kFs, b.freq, b.gainDb, b.q);
    if (std::fabs(sum[probe] - each[k][probe] + SectionDbPhi(s, phi[probe]) - target[probe]) >= bound) return std::nullopt;
    for (size_t i : orders[k]) {
      trial[i] = SectionDbPhi(s, phi[i]);
      errs[i] = std::fabs(sum[i] - each[k][i] + trial[i] - target[i]);
      if (errs[i] >= bound) return std::nullopt;
    }
    Score sc;
    for (size_t i = 0; i < pts.size(); ++i) sc.Add(errs[i], i);
    if (!(sc.max < bound)) return std::nullopt;
    return sc;
  };
  Score best;
  for (size_t i = 0; i < pts.size(); ++i) best.Add(std::fabs(sum[i] - target[i]), i);
  for (int sweep = 0; sweep < 30; ++sweep) {
    bool improved = false;
    for (size_t k = 0; k < n; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        for (int dir : {-1, 1}) {
          BandValues b = bands[k];
          if (axis == 0) b.freq = std::clamp(b.freq + dir, tuning::kMinFrequency, tuning::kMaxFrequency);
          if (axis == 1) {
            const int g = static_cast<int>(std::lround(b.gainDb * 10.0f)) + dir;
            b.gainDb = static_cast<float>(QuantGain(std::clamp(g, -180, 180)));
          }
          if (axis == 2) {
            const int q = static_cast<int>(std::lround(b.q * 10.0f)) + dir;
            b.q = static_cast<float>(std::clamp(q, 5, 90) / 10.0);
          }
          if (b.freq == bands[k].freq && b.gainDb == bands[k].gainDb && b.q == bands[k].q) continue;
          // Only a real gain moves a band off the value its own filter asks for.
          const std::optional<Score> s = scoreWith(k, b, best.max - 1e-3, best.at);
          if (s) {
            best = *s;
            for (size_t i = 0; i < pts.size(); ++i) sum[i] += trial[i] - each[k][i];
            each[k] = trial;
            bands[k] = b;
            improved = true;
          }
        }
      }
    }
    if (!improved) break;
  }
  return best.max;
}

namespace {

std::vector<double> PassTarget(bool lowPass, std::span<const ListedFilter> lines) {
  const auto& pts = ComparisonFrequencies();
  const auto& phi = ComparisonPhi();
  std::vector<double> target(pts.size(), 0.0);
  for (const ListedFilter& l : lines) {
    const dspmath::Biquad s = CookbookPass(lowPass, l.order, l.freqHz, l.hasQ ? l.q : kButterworthQ);
    for (size_t i = 0; i < pts.size(); ++i) target[i] += SectionDbPhi(s, phi[i]);
  }
  return target;
}

double StageHz(const dspmath::CrossoverStage& st) {
  return std::acos(std::clamp(st.cosine, -1.0, 1.0)) * kFs / (2.0 * kPi);
}

}  // namespace

std::optional<CrossoverMatch> MatchCrossover(bool lowPass, std::span<const ListedFilter> lines) {
  if (lines.empty()) return std::nullopt;
  int order = 0;
  for (const ListedFilter& l : lines) order += l.order;
  if (order > tuning::kMaxFilterSlope) return std::nullopt;
  const auto& pts = ComparisonFrequencies();
  const auto& phi = ComparisonPhi();
  const std::vector<double> target = PassTarget(lowPass, lines);
  std::optional<CrossoverMatch> best;
  for (int type = dspmath::kButterworth; type <= dspmath::kBessel; ++type) {
    if (type == dspmath::kLinkwitzRiley && order % 2 == 1) continue;
    // Where the family puts its stages for a 1 kHz cut-off tells the cut-off behind a line.
    const dspmath::CrossoverStages ref = dspmath::DesignCrossoverStages(lowPass, 1000.0, order, type);
    std::vector<int> guesses;
    for (const auto& st : ref) {
      if (st.kind == dspmath::kStageEmpty) continue;
      const double ratio = StageHz(st) / 1000.0;
      for (const ListedFilter& l : lines) {
        const double fc = l.freqHz / ratio;
        for (int d : {0, 1}) guesses.push_back(static_cast<int>(std::floor(fc)) + d);
      }
    }
    std::sort(guesses.begin(), guesses.end());
    guesses.erase(std::unique(guesses.begin(), guesses.end()), guesses.end());
    std::vector<dspmath::Biquad> sections;
    for (int fc : guesses) {
      if (fc < tuning::kMinFrequency || fc > tuning::kMaxFrequency) continue;
      sections.clear();
      for (const auto& st : dspmath::DesignCrossoverStages(lowPass, fc, order, type))
        if (st.kind != dspmath::kStageEmpty) sections.push_back(dspmath::StageSection(lowPass, st));
      // A cut-off that errs by more than 0.1 dB, or no less than the best one so far, is dropped
      // at the first point that shows it.
      const auto beaten = [&](double e) { return e > 0.1 || (best && !(e < best->maxErrorDb - 1e-9)); };
      double worst = 0.0;
      bool dropped = false;
      for (size_t i = 0; i < pts.size() && !dropped; ++i) {
        double db = 0.0;
        for (const dspmath::Biquad& sec : sections) db += SectionDbPhi(sec, phi[i]);
        if (target[i] < -40.0 && db < -40.0) continue;
        worst = std::max(worst, std::fabs(db - target[i]));
        dropped = beaten(worst);
      }
      if (!dropped && !beaten(worst)) best = CrossoverMatch{fc, type, order, worst};
    }
  }
  return best;
}

std::vector<ListedFilter> CrossoverAsLines(bool lowPass, int fs, int order, int type) {
  std::vector<ListedFilter> out;
  const dspmath::CrossoverStages stages = dspmath::DesignCrossoverStages(lowPass, fs, order, type);
  for (const auto& st : stages) {
    if (st.kind == dspmath::kStageEmpty) continue;
    ListedFilter l;
    l.kind = lowPass ? FilterKind::kLowPass : FilterKind::kHighPass;
    l.freqHz = StageHz(st);
    if (st.kind == dspmath::kStageSecondOrder) {
      // beta = (1 - alpha) / (1 + alpha), alpha = sin(w) / (2Q)
      const double w = std::acos(std::clamp(st.cosine, -1.0, 1.0));
      const double alpha = (1.0 - st.coefficient) / (1.0 + st.coefficient);
      l.order = 2;
      l.q = std::sin(w) / (2.0 * alpha);
      l.hasQ = true;
      l.typeName = lowPass ? "LPQ" : "HPQ";
    } else {
      l.order = 1;
      l.typeName = lowPass ? "LP1" : "HP1";
    }
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace eqfit
