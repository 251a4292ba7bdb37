// The EQ fit's speed and quality on a synthetic set of measurement/target pairs.
//
// No public measurements are used: each "room" is made here, deterministically, from what real
// in-car responses show (a bass rise, a few narrow peaks and deep dips from reflections, a
// treble roll-off, fine ripple), and paired with a flat and a downward-tilted target. The
// reference the fit is compared with is a plain automatic equalizer of the common kind: the same
// ten peaking filters placed greedily on the largest deviations, each at the deviation's gain
// with the best of a few Q values, and no joint optimisation (counter "reference_rms_db").
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "eqfit/Fit.h"

namespace {

struct Pair {
  eqfit::Response measurement, target;
};

std::vector<Pair> MakeSet() {
  std::vector<Pair> set;
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int room = 0; room < 8; ++room) {
    struct Peak {
      double hz, db, q;
    };
    std::vector<Peak> peaks;
    for (int k = 0; k < 7; ++k)
      peaks.push_back({40.0 * std::pow(400.0, u(rng)), (u(rng) < 0.4 ? -1.0 : 1.0) * (3.0 + 9.0 * u(rng)),
                       1.0 + 7.0 * u(rng)});
    const double bass = 4.0 + 6.0 * u(rng), rolloff = 3000.0 + 6000.0 * u(rng), phase = u(rng) * 6.28;
    for (int t = 0; t < 2; ++t) {
      Pair p;
      for (double f = 10.0; f <= 24000.0; f *= std::pow(2.0, 1.0 / 48.0)) {
        double db = 80.0 + bass / (1.0 + std::pow(f / 80.0, 2.0)) - 10.0 * std::log10(1.0 + std::pow(f / rolloff, 2.0));
        for (const Peak& pk : peaks) db += pk.db / (1.0 + std::pow(pk.q * (f / pk.hz - pk.hz / f), 2.0));
        db += 0.7 * std::sin(17.0 * std::log2(f) + phase);
        p.measurement.hz.push_back(f);
        p.measurement.db.push_back(db);
        p.target.hz.push_back(f);
        p.target.db.push_back(t == 0 ? 0.0 : -1.0 * std::log2(f / 20.0));
      }
      set.push_back(std::move(p));
    }
  }
  return set;
}

const std::vector<Pair>& Set() {
  static const std::vector<Pair> set = MakeSet();
  return set;
}

// The plain greedy equalizer with the same limits and the same error measure.
double ReferenceRms(const Pair& p) {
  const std::vector<double> f = eqfit::FitFrequencies(20.0, 20000.0);
  std::vector<double> m = eqfit::SmoothedAt(p.measurement, f), t = eqfit::SmoothedAt(p.target, f);
  auto meanFree = [](std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    for (double& x : v) x -= s / static_cast<double>(v.size());
  };
  meanFree(m);
  meanFree(t);
  std::vector<double> r(f.size());
  for (size_t i = 0; i < f.size(); ++i) r[i] = t[i] - m[i];
  for (int k = 0; k < 10; ++k) {
    size_t at = 0;
    for (size_t i = 1; i < r.size(); ++i)
      if (std::fabs(r[i]) > std::fabs(r[at])) at = i;
    const double g = std::clamp(r[at], -18.0, 6.0);
    double bestE = 1e300;
    std::vector<double> best;
    for (double q : {0.7, 1.4, 2.8, 5.0, 9.0}) {
      std::vector<double> next(r.size());
      double e = 0.0;
      for (size_t i = 0; i < r.size(); ++i) {
        next[i] = r[i] - eqfit::ProcessorBandDb({static_cast<int>(std::lround(f[at])), static_cast<float>(g),
                                                 static_cast<float>(q)},
                                                f[i]);
        e += next[i] * next[i];
      }
      if (e < bestE) {
        bestE = e;
        best = next;
      }
    }
    r = best;
  }
  meanFree(r);
  double s = 0.0;
  for (double x : r) s += x * x;
  return std::sqrt(s / static_cast<double>(r.size()));
}

// Time of one fit, the pairs in turn.
void BM_Fit(benchmark::State& state) {
  const auto& set = Set();
  eqfit::FitOptions o;
  o.mode = state.range(0) == 0 ? eqfit::FitMode::kParametric : eqfit::FitMode::kGraphic;
  size_t i = 0;
  for (auto _ : state) {
    const Pair& p = set[i++ % set.size()];
    const eqfit::FitResult r = eqfit::FitEq(p.measurement, p.target, 31, o);
    benchmark::DoNotOptimize(r.bands.data());
  }
}
BENCHMARK(BM_Fit)->Arg(0)->Arg(1)->ArgName("graphic")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Quality over the whole set: RMS error (20 Hz..20 kHz, levels aligned) before, after the fit
// with ten parametric bands, after the plain reference, and the fit's share of the reference.
void BM_FitQuality(benchmark::State& state) {
  const auto& set = Set();
  double before = 0.0, after = 0.0, reference = 0.0, graphic = 0.0;
  for (auto _ : state) {
    before = after = reference = graphic = 0.0;
    for (const Pair& p : set) {
      const eqfit::FitResult r = eqfit::FitEq(p.measurement, p.target, 31, eqfit::FitOptions{});
      eqfit::FitOptions g;
      g.mode = eqfit::FitMode::kGraphic;
      before += r.rmsBeforeDb;
      after += r.rmsAfterDb;
      graphic += eqfit::FitEq(p.measurement, p.target, 31, g).rmsAfterDb;
      reference += ReferenceRms(p);
    }
  }
  const double n = static_cast<double>(set.size());
  state.counters["rms_before_db"] = before / n;
  state.counters["rms_after_db"] = after / n;
  state.counters["graphic_rms_after_db"] = graphic / n;
  state.counters["reference_rms_db"] = reference / n;
  state.counters["after_to_reference"] = after / reference;
}
BENCHMARK(BM_FitQuality)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
