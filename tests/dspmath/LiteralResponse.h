/*
 * Computes a channel's magnitude response in dB on a logarithmic frequency grid. Filter parameters
 * become stages or biquad sections, the sections are evaluated at every grid point, and the dB
 * curves of high-pass, low-pass and bands are added up. The functions share no state, but they do
 * share a grid convention: the evaluator recovers the sample rate from the second-to-last grid
 * point, so it needs a grid laid out as MakeFrequencyGrid does. Crossover design and the channel
 * curve are fixed at 48000 Hz.
 */
#pragma once

// The response math written out point by point, exactly as the formulas read: complex Horner
// evaluation at z^-1 = cos w - j sin w with fresh trigonometry per point, one logarithm per stage
// and per band, no shortcuts. It is the reference the product's organised-for-speed code must
// match; the benchmark measures against it too. Keep it literal: clarity over speed.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dspmath/ResponseMath.h"

namespace literal {

inline constexpr double kPi = std::numbers::pi;

// Coefficients of z^0, z^-1 and z^-2, numerator in b and denominator in a, scaled so that a[0] is
// 1.
struct Section {
  double b[3];
  double a[3];
};

struct Stage {
  double coefficient;
  double cosine;
  // 1 is a second-order stage, 0 a first-order one, and -1 an empty slot that callers must skip.
  int kind;
};

inline void MakeFrequencyGrid(double fs, int n, double* out) {
  // Needs n of at least 2. For 48000 Hz and 512 points the first value is about 1.02 Hz, out[n -
  // 2] is 24000, and the last slot holds fs itself, off the logarithmic spacing.
  const double step = std::log10(fs / 2.0) / (n - 1);
  for (int k = 1; k <= n - 1; ++k) out[k - 1] = std::pow(10.0, k * step);
  out[n - 1] = fs;
}

inline Section DesignPeakingBiquad(double fs, double f0, double g, double q) {
  const double A = std::pow(10.0, g / 20.0);
  const double w0 = 2.0 * kPi * f0 / fs;
  const double s0 = std::sin(w0);
  const double c0 = std::cos(w0);
  // Lower band edge, below the centre: q = 1 gives 0.618 * w0. That keeps cos(wl) - c0 positive in
  // the next line. q must not be zero.
  const double wl = w0 * (std::sqrt(4.0 * q * q + 1.0) - 1.0) / (2.0 * q);
  double r = std::sin(wl) * s0 / (2.0 * (std::cos(wl) - c0));
  // Makes a cut the exact inverse of the boost of the same size, so +6 dB and -6 dB at equal f0
  // and q cancel.
  if (A < 1.0) r = r * A;
  const double D = 2.0 * r + s0;
  Section s;
  s.a[0] = 1.0;
  s.a[1] = -4.0 * r * c0 / D;
  s.a[2] = (2.0 * r - s0) / D;
  s.b[0] = (2.0 * r + A * s0) / D;
  s.b[1] = s.a[1];
  s.b[2] = (2.0 * r - A * s0) / D;
  return s;
}

// The tables for t = 3 are indexed by order, then by stage. Odd orders have one entry fewer in BQ
// and BF, because their last stage is first-order and takes BR by stage number. LR is indexed by
// half the order.
inline constexpr double NORM[9] = {
    0, 1.0, 0.5773502692, 0.4030076571, 0.3086066999, 0.2496411504, 0.2093977333, 0.1802208568, 0.1581178777};
inline constexpr double BQ[9][4] = {{},
                                    {},
                                    {1.7320508076},
                                    {1.4470803599},
                                    {1.9159489237, 1.2414059301},
                                    {1.7745107195, 1.0911344114},
                                    {1.9595631418, 1.6361402521, 0.9772172032},
                                    {1.8784433114, 1.5132682086, 0.8878963849},
                                    {1.9763194659, 1.7869614419, 1.4067624418, 0.8158806765}};
inline constexpr double BF[9][4] = {{},
                                    {},
                                    {1.7320508076},
                                    {2.5415414011},
                                    {3.0232649388, 3.3893657927},
                                    {3.7778936609, 4.2610228013},
                                    {4.3360270513, 4.5664891522, 5.1491771521},
                                    {5.0662061498, 5.3792700335, 6.0495276805},
                                    {5.6548408694, 5.8253532155, 6.2104149036, 6.9593116508}};
inline constexpr double BR[4] = {1.0, 2.3221853546, 3.6467385953, 4.9717868586};
inline constexpr double LR[5][4] = {
    {}, {2.0}, {1.4142135624, 1.4142135624}, {2.0, 1.0, 1.0}, {1.847759065, 0.7653668647, 1.847759065, 0.7653668647}};

// Keeps w away from 0 and pi, where the sine vanishes and the stage formulas degenerate; at w = 0
// the first-order one is 0 / 0.
inline double ClampW(double w) {
  const double lo = 2.0 * kPi * 0.0025 / 48000.0;
  const double hi = 2.0 * kPi * 22000.0 / 48000.0;
  return w < lo ? lo : (w > hi ? hi : w);
}

// t: 1 Butterworth, 2 Linkwitz-Riley, 3 Bessel.
inline void DesignCrossoverStages(bool lowPass, double fc, int n, int t, Stage out[4]) {
  // Raises an odd order before the clamp, so 3 becomes 4, and 9 becomes 10 and then 8.
  if (t == 2 && n % 2 != 0) n = n + 1;
  n = std::clamp(n, 1, 8);
  const double wc = ClampW(2.0 * kPi * fc / 48000.0);
  // Order still to be placed: n = 5 runs 5, 3, 1, 0 and yields two second-order stages, one
  // first-order stage and an empty slot.
  int r = n;
  for (int i = 0; i < 4; ++i) {
    double w = wc;
    if (t == 3) w = lowPass ? wc * NORM[n] : wc / NORM[n];
    if (r == 0) {
      out[i] = {0.0, std::cos(w), -1};
    } else if (r >= 2) {
      double d;
      if (t == 2) {
        d = LR[n / 2][i];
      } else if (t == 3) {
        d = BQ[n][i];
        w = lowPass ? w * BF[n][i] : w / BF[n][i];
        // Clamped again because the factors can push w out of range: a low-pass of order 8 at
        // 20000 Hz puts its last stage near 22008 Hz.
        w = ClampW(w);
      } else {
        // n / 2 is an integer division. Order 4 gives 1.848 and then 0.765.
        d = 2.0 * std::sin((2.0 * (n / 2 - 1 - i) + 1.0) * kPi / (2.0 * n));
      }
      const double beta = (2.0 - d * std::sin(w)) / (2.0 + d * std::sin(w));
      out[i] = {beta, std::cos(w), 1};
      r = r - 2;
    } else {
      if (t == 3) {
        w = lowPass ? w * BR[i] : w / BR[i];
        w = ClampW(w);
      }
      out[i] = {(std::cos(w) + std::sin(w) - 1.0) / (std::cos(w) - std::sin(w) - 1.0), std::cos(w), 0};
      r = 0;
    }
  }
}

// Scales for unit gain in the passband: at 0 Hz for low-pass, at half the sample rate for
// high-pass.
inline Section StageToSection(bool lowPass, const Stage& st) {
  const double beta = st.coefficient;
  const double c = st.cosine;
  Section s{};
  s.a[0] = 1.0;
  if (st.kind == 1) {
    if (lowPass) {
      const double k = (1.0 + beta) * (1.0 - c) / 4.0;
      s.b[0] = k, s.b[1] = 2.0 * k, s.b[2] = k;
    } else {
      const double k = (1.0 + beta) * (1.0 + c) / 4.0;
      s.b[0] = k, s.b[1] = -2.0 * k, s.b[2] = k;
    }
    s.a[1] = -(1.0 + beta) * c;
    s.a[2] = beta;
  } else {
    if (lowPass) {
      s.b[0] = (1.0 + beta) / 2.0, s.b[1] = (1.0 + beta) / 2.0, s.b[2] = 0.0;
    } else {
      s.b[0] = (1.0 - beta) / 2.0, s.b[1] = -(1.0 - beta) / 2.0, s.b[2] = 0.0;
    }
    s.a[1] = beta;
    s.a[2] = 0.0;
  }
  return s;
}

inline void EvaluateSectionsDb(const Section* sections, int nSections, const double* grid, int count, double* out) {
  const double fs = 2.0 * grid[count - 2];
  for (int k = 0; k < count; ++k) {
    const double w = 2.0 * kPi * grid[k] / fs;
    const std::complex<double> z1(std::cos(w), -std::sin(w));
    std::complex<double> h(1.0, 0.0);
    for (int i = 0; i < nSections; ++i) {
      const Section& s = sections[i];
      const std::complex<double> num = (s.b[2] * z1 + s.b[1]) * z1 + s.b[0];
      const std::complex<double> den = (s.a[2] * z1 + s.a[1]) * z1 + s.a[0];
      h *= num / den;
    }
    double p = std::norm(h);
    // At -80 dB or below, the value drops to -400 dB, which also keeps zero out of the logarithm.
    if (std::fabs(p) <= 1e-8) p = 1e-40;
    out[k] = 10.0 * std::log10(p);
  }
}

inline void CrossoverResponseDb(int selector, int fc, int n, int t, int count, const double* grid, double* out) {
  const bool lowPass = selector == 1;
  Stage stages[4];
  DesignCrossoverStages(lowPass, fc, n, t, stages);
  std::vector<double> part(count);
  for (int k = 0; k < count; ++k) out[k] = 0.0;
  for (const Stage& st : stages) {
    if (st.kind == -1) continue;
    const Section s = StageToSection(lowPass, st);
    // Stages are evaluated one at a time, so the floor applies per stage: two at -50 dB add up to
    // -100, where a joint evaluation would give -400.
    EvaluateSectionsDb(&s, 1, grid, count, part.data());
    for (int k = 0; k < count; ++k) out[k] += part[k];
  }
}

inline void PeakingResponseDb(double fs, double f0, double g, double q, const double* grid, double* out, int count) {
  const Section s = DesignPeakingBiquad(fs, f0, g, q);
  EvaluateSectionsDb(&s, 1, grid, count, out);
}

// One channel's curve, composed as written: grid, high-pass, low-pass, every band.
inline void ChannelResponseCurve(const dspmath::ChannelCurveInput& ch, double* freq, double* total) {
  constexpr int N = 512;
  // Without bands, freq and total stay untouched. Otherwise both must have room for 512 values.
  if (ch.bands.empty()) return;
  std::vector<double> grid(N), hp(N, 0.0), lp(N, 0.0), band(N);
  MakeFrequencyGrid(48000.0, N, grid.data());
  if (!ch.hp.bypass) CrossoverResponseDb(2, ch.hp.fs, ch.hp.slope, ch.hp.type, N, grid.data(), hp.data());
  if (!ch.lp.bypass) CrossoverResponseDb(1, ch.lp.fs, ch.lp.slope, ch.lp.type, N, grid.data(), lp.data());
  for (int k = 0; k < N; ++k) total[k] = hp[k] + lp[k];
  for (const dspmath::PeakingBand& b : ch.bands) {
    // A bypassed or disabled band is still evaluated, with 0 dB gain. Its numerator then equals
    // its denominator, so it adds nothing to the curve.
    const double gain = ch.eqBypass ? 0.0 : (b.enable ? b.gainDb : 0.0);
    PeakingResponseDb(48000.0, b.freq, gain, b.q, grid.data(), band.data(), N);
    for (int k = 0; k < N; ++k) total[k] += band[k];
  }
  for (int k = 0; k < N; ++k) freq[k] = grid[k];
}

}  // namespace literal
