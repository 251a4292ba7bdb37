#include "eqfit/Fit.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tuning/TuningProfile.h"

namespace eqfit {

namespace {

constexpr double kMinGain = tuning::kMinBandGain;
constexpr double kMinQ = tuning::kMinBandQ;
constexpr double kMaxQ = tuning::kMaxBandQ;

// How closely the fit looks: every how many points of the 1/24-octave grid it compares at, and
// the optimiser's evaluations at most. A fuzz build checks what the fit does with what it is
// given (ranges, indices, the caller's decisions), not how closely it fits, and runs thousands of
// inputs a second: there the fit compares at every eighth point (1/3 octave) and the optimiser
// stops after a handful of evaluations.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t kGridStride = 8;
constexpr int kMaxParametricEvaluations = 20;
constexpr int kMaxGraphicEvaluations = 20;
#else
constexpr size_t kGridStride = 1;
constexpr int kMaxParametricEvaluations = 4000;
constexpr int kMaxGraphicEvaluations = 400;
#endif

// Mean-free: the level of each curve does not matter, only its shape.
void RemoveMean(std::vector<double>& v) {
  if (v.empty()) return;
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  for (double& x : v) x -= mean;
}

double Rms(const std::vector<double>& e) {
  if (e.empty()) return 0.0;
  double s = 0.0;
  for (double x : e) s += x * x;
  return std::sqrt(s / static_cast<double>(e.size()));
}

// Bands' summed level in dB at each point of phi (PhiOf of the frequencies compared at, worked
// out once per fit: no trigonometry per evaluation).
void BandsDbAt(std::span<const dspmath::Biquad> sections, const std::vector<double>& phi, std::vector<double>& out) {
  out.assign(phi.size(), 0.0);
  for (const dspmath::Biquad& s : sections)
    for (size_t i = 0; i < phi.size(); ++i) out[i] += SectionDbPhi(s, phi[i]);
}

struct Problem {
  std::vector<double> phi;      // PhiOf of each frequency compared at
  std::vector<double> wanted;   // what the bands should add: target - measurement, mean-free
  std::vector<double> fixedHz;  // graphic mode: the bands' frequencies
  float fixedQ = tuning::kDefaultBandQ;
  bool graphic = false;
  int count = 0;
  int evaluations = 0;
  std::vector<double> sum;                // scratch
  std::vector<dspmath::Biquad> sections;  // scratch

  // Parametric x: per band (log10 Hz, gain dB, Q); graphic x: per band gain.
  BandValues Band(const double* x, int k) const {
    if (graphic) return {static_cast<int>(fixedHz[static_cast<size_t>(k)]), static_cast<float>(x[k]), fixedQ};
    return {static_cast<int>(std::lround(std::pow(10.0, x[3 * k]))), static_cast<float>(x[3 * k + 1]),
            static_cast<float>(x[3 * k + 2])};
  }
  // Continuous values in the objective: the optimiser needs a smooth landscape.
  double Objective(const double* x) {
    ++evaluations;
    sections.clear();
    for (int k = 0; k < count; ++k) {
      const double hz = graphic ? fixedHz[static_cast<size_t>(k)] : std::pow(10.0, x[3 * k]);
      const double g = graphic ? x[k] : x[3 * k + 1];
      const double q = graphic ? fixedQ : x[3 * k + 2];
      if (std::fabs(g) < 1e-9) continue;
      sections.push_back(dspmath::DesignPeakingBiquad(dspmath::kSampleRate, hz, g, q));
    }
    BandsDbAt(sections, phi, sum);
    double e = 0.0;
    for (size_t i = 0; i < sum.size(); ++i) {
      const double d = sum[i] - wanted[i];
      e += d * d;
    }
    return e / static_cast<double>(sum.size());
  }
};

double NloptObjective(unsigned n, const double* x, double* grad, void* data) {
  (void)n;
  (void)grad;  // derivative-free
  return static_cast<Problem*>(data)->Objective(x);
}

std::vector<double> BandsDb(const std::vector<BandValues>& bands, const std::vector<double>& phi) {
  std::vector<dspmath::Biquad> sections;
  for (const BandValues& b : bands)
    if (std::fabs(b.gainDb) >= 1e-6)
      sections.push_back(dspmath::DesignPeakingBiquad(dspmath::kSampleRate, b.freq, b.gainDb, b.q));
  std::vector<double> out;
  BandsDbAt(sections, phi, out);
  return out;
}

float Tenths(double v) {
  return static_cast<float>(std::round(v * 10.0) / 10.0);
}

}  // namespace

std::vector<double> FitFrequencies(double loHz, double hiHz) {
  std::vector<double> out;
  if (!(loHz > 0.0) || !(hiHz > loHz)) return out;
  for (double f = loHz; f <= hiHz * 1.0001; f *= std::pow(2.0, 1.0 / 24.0)) out.push_back(f);
  return out;
}

std::vector<double> SmoothedAt(const Response& r, const std::vector<double>& freqs) {
  // The mean over 1/6 octave around each frequency, taken on 9 log-spaced samples.
  std::vector<double> out(freqs.size(), 0.0);
  if (r.Empty()) return out;
  constexpr int kSamples = 9;
  for (size_t i = 0; i < freqs.size(); ++i) {
    double s = 0.0;
    for (int k = 0; k < kSamples; ++k) {
      const double oct = (static_cast<double>(k) / (kSamples - 1) - 0.5) / 6.0;
      s += ResponseAt(r, freqs[i] * std::pow(2.0, oct));
    }
    out[i] = s / kSamples;
  }
  return out;
}

void DefaultFitRange(int bandCount, double& loHz, double& hiHz) {
  loHz = 20.0;
  hiHz = bandCount <= tuning::kSmallBands ? 200.0 : 20000.0;
}

std::vector<double> LevelledAt(const Response& r, std::span<const double> grid, double loHz, double hiHz) {
  std::vector<double> out(grid.size(), std::nan(""));
  if (r.Empty()) return out;
  const std::vector<double> freqs(grid.begin(), grid.end());
  const std::vector<double> smooth = SmoothedAt(r, freqs);
  double sum = 0.0;
  int n = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    if (!(grid[i] >= r.hz.front() && grid[i] <= r.hz.back())) continue;
    out[i] = smooth[i];
    if (grid[i] >= loHz && grid[i] <= hiHz) {
      sum += smooth[i];
      ++n;
    }
  }
  // A response that misses the range altogether is levelled over what it has.
  if (n == 0) {
    for (double v : out)
      if (std::isfinite(v)) {
        sum += v;
        ++n;
      }
  }
  const double mean = n > 0 ? sum / n : 0.0;
  for (double& v : out) v -= mean;
  return out;
}

FitResult FitEq(const Response& measurement, const Response& target, int bandCount, const FitOptions& o) {
  FitResult result;
  const double lo = std::clamp(o.loHz, 20.0, 20000.0);
  const double hi = std::clamp(o.hiHz, lo * 1.01, 20000.0);
  // Graphic bands are a third of an octave apart: half the points do for them.
  std::vector<double> freqs = FitFrequencies(lo, hi);
  const size_t stride = (o.mode == FitMode::kGraphic ? 2 : 1) * kGridStride;
  if (stride > 1) {
    std::vector<double> thinned;
    for (size_t i = 0; i < freqs.size(); i += stride) thinned.push_back(freqs[i]);
    freqs = thinned;
  }
  std::vector<double> m(freqs.size()), t(freqs.size(), 0.0);
  if (o.alignLevels) {
    m = SmoothedAt(measurement, freqs);
    if (!target.Empty()) t = SmoothedAt(target, freqs);
    RemoveMean(m);
    RemoveMean(t);
  } else {
    for (size_t i = 0; i < freqs.size(); ++i) {
      m[i] = measurement.Empty() ? 0.0 : ResponseAt(measurement, freqs[i]);
      if (!target.Empty()) t[i] = ResponseAt(target, freqs[i]);
    }
  }
  Problem p;
  for (double hz : freqs) p.phi.push_back(PhiOf(hz));
  p.wanted.resize(freqs.size());
  std::vector<double> before(freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i) {
    p.wanted[i] = t[i] - m[i];
    before[i] = m[i] - t[i];
  }
  result.rmsBeforeDb = Rms(before);
  const double maxBoost = std::clamp(o.maxBoostDb, 0.0, static_cast<double>(tuning::kMaxBandGain));

  std::vector<double> x, lb, ub;
  if (o.mode == FitMode::kGraphic) {
    p.graphic = true;
    p.count = std::clamp(bandCount, 1, tuning::kMaxBands);
    for (int k = 0; k < p.count; ++k) {
      p.fixedHz.push_back(tuning::kGeqFrequencies[static_cast<size_t>(k)]);
      // Start from what the curve asks at the band, the neighbours' overlap left to the optimiser.
      double want = 0.0;
      const double hz = p.fixedHz.back();
      if (hz >= lo && hz <= hi) {
        const auto it = std::lower_bound(freqs.begin(), freqs.end(), hz);
        want = p.wanted[static_cast<size_t>(
            std::min<ptrdiff_t>(it - freqs.begin(), static_cast<ptrdiff_t>(freqs.size()) - 1))];
      }
      x.push_back(std::clamp(want, kMinGain, maxBoost));
      lb.push_back(kMinGain);
      ub.push_back(maxBoost);
    }
  } else {
    p.count = std::clamp(o.bands, 0, bandCount);
    // Greedy placement: each band where the remaining deviation is largest (smoothed), its gain
    // the deviation there, its Q the one of a few that leaves the least error.
    std::vector<double> remaining = p.wanted;
    for (int k = 0; k < p.count; ++k) {
      size_t at = 0;
      for (size_t i = 1; i < remaining.size(); ++i)
        if (std::fabs(remaining[i]) > std::fabs(remaining[at])) at = i;
      const double g = std::clamp(remaining[at], kMinGain, maxBoost);
      double bestQ = 1.0, bestE = 1e300;
      for (double q : {0.7, 1.4, 2.8, 5.0, 9.0}) {
        const dspmath::Biquad s = dspmath::DesignPeakingBiquad(dspmath::kSampleRate, freqs[at], g, q);
        double e = 0.0;
        for (size_t i = 0; i < freqs.size(); ++i) {
          const double d = remaining[i] - SectionDbPhi(s, p.phi[i]);
          e += d * d;
        }
        if (e < bestE) {
          bestE = e;
          bestQ = q;
        }
      }
      const dspmath::Biquad s = dspmath::DesignPeakingBiquad(dspmath::kSampleRate, freqs[at], g, bestQ);
      for (size_t i = 0; i < freqs.size(); ++i) remaining[i] -= SectionDbPhi(s, p.phi[i]);
      x.insert(x.end(), {std::log10(freqs[at]), g, bestQ});
      lb.insert(lb.end(), {std::log10(lo), kMinGain, kMinQ});
      ub.insert(ub.end(), {std::log10(hi), maxBoost, kMaxQ});
    }
  }

  if (!x.empty()) {
    // Bounded, derivative-free local search from the greedy start; deterministic for a given start.
    nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, static_cast<unsigned>(x.size()));
    if (opt != nullptr) {
      nlopt_set_lower_bounds(opt, lb.data());
      nlopt_set_upper_bounds(opt, ub.data());
      nlopt_set_min_objective(opt, NloptObjective, &p);
      nlopt_set_xtol_rel(opt, 1e-4);
      nlopt_set_ftol_rel(opt, 1e-6);
      nlopt_set_maxeval(opt, p.graphic ? kMaxGraphicEvaluations : kMaxParametricEvaluations);
      std::vector<double> step(x.size());
      for (size_t i = 0; i < x.size(); ++i) step[i] = p.graphic ? 0.5 : (i % 3 == 0 ? 0.02 : (i % 3 == 1 ? 0.5 : 0.3));
      nlopt_set_initial_step(opt, step.data());
      double f = 0.0;
      std::vector<double> start = x;
      if (nlopt_optimize(opt, x.data(), &f) < 0) x = start;  // a failed run keeps the greedy start
      nlopt_destroy(opt);
    }
  }
  result.evaluations = p.evaluations;

  // On the processor's steps; bands that do next to nothing are left flat.
  for (int k = 0; k < p.count; ++k) {
    BandValues b = p.Band(x.data(), k);
    b.freq = std::clamp(b.freq, tuning::kMinFrequency, tuning::kMaxFrequency);
    b.gainDb = std::clamp(Tenths(b.gainDb), static_cast<float>(kMinGain), static_cast<float>(maxBoost));
    b.q = std::clamp(Tenths(b.q), static_cast<float>(kMinQ), static_cast<float>(kMaxQ));
    if (std::fabs(b.gainDb) < 0.05f) b.gainDb = 0.0f;
    result.bands.push_back(b);
  }
  if (!p.graphic)
    std::stable_sort(result.bands.begin(), result.bands.end(),
                     [](const BandValues& a, const BandValues& b) { return a.freq < b.freq; });
  const std::vector<double> eq = BandsDb(result.bands, p.phi);
  std::vector<double> after(freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i) after[i] = m[i] + eq[i] - t[i];
  if (o.alignLevels) RemoveMean(after);
  result.rmsAfterDb = Rms(after);
  return result;
}

void ApplyFit(const FitResult& fit, FitMode mode, int ch, tuning::TuningProfile& profile) {
  if (ch < 0 || ch >= tuning::kChannelCount) return;
  std::span<tuning::EqBand> bands = tuning::BandsOf(profile, ch);
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i < fit.bands.size()) {
      const BandValues& b = fit.bands[i];
      bands[i] = {b.gainDb, b.q, b.freq, 1};
      if (mode == FitMode::kParametric && b.gainDb == 0.0f) {
        bands[i] = tuning::DefaultBand(static_cast<int>(i));
        bands[i].enable = 0;
      }
    } else {
      bands[i] = tuning::DefaultBand(static_cast<int>(i));
      bands[i].enable = mode == FitMode::kGraphic ? 1 : 0;
    }
  }
  double total = 0.0;
  for (const tuning::EqBand& b : bands) total += std::fabs(b.eqGain);
  profile.channels[ch].bypass = total < 0.01 ? 1 : 0;
}

}  // namespace eqfit
