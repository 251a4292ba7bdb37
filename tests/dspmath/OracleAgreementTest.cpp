// The product's curves against the literal reference, point by point, within 1e-9 dB.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LiteralResponse.h"
#include "dspmath/ResponseMath.h"

namespace dspmath {
namespace {

constexpr double kTolerance = 1e-9;

testing::AssertionResult CurvesAgree(const double* product, const double* reference, int n) {
  for (int k = 0; k < n; ++k) {
    const double diff = std::fabs(product[k] - reference[k]);
    // Written as a negated <= so that NaN fails: each comparison with NaN is false, and diff >
    // kTolerance would let a NaN curve pass as agreement. Two infinities of the same sign fail as
    // well, because their difference is NaN.
    if (!(diff <= kTolerance)) {
      return testing::AssertionFailure() << "point " << k << ": product " << product[k] << " reference " << reference[k]
                                         << " (diff " << diff << ")";
    }
  }
  return testing::AssertionSuccess();
}

// The channel curve agrees with the reference at every vector width this processor offers, and
// the widths agree with each other bit for bit (the product picks the widest, so a width that
// drifted would show only on some processors).
testing::AssertionResult ChannelAgrees(const ChannelCurveInput& channel) {
  std::array<double, kCurvePoints> refFreq{}, refTotal{};
  literal::ChannelResponseCurve(channel, refFreq.data(), refTotal.data());
  Curve first{};
  bool haveFirst = false;
  for (int width : SupportedVectorWidths()) {
    Curve freq{}, total{};
    // A false return counts as a failure here, so callers must pass a channel with at least one
    // band. Without bands the curve is refused.
    if (!ChannelResponseCurveAt(width, channel, freq, total)) return testing::AssertionFailure() << "no curve";
    for (int k = 0; k < kCurvePoints; ++k) {
      // The frequencies are compared exactly, without the tolerance, so that a later difference in
      // level cannot come from the two sides evaluating different points.
      if (freq[k] != refFreq[k]) return testing::AssertionFailure() << "grid differs at " << k;
    }
    testing::AssertionResult agrees = CurvesAgree(total.data(), refTotal.data(), kCurvePoints);
    if (!agrees) return agrees << " (vector width " << width << ")";
    // first holds the curve of the width before this one, since it is replaced on each pass.
    // Comparing neighbours is enough, because bitwise equality carries along the chain. memcmp is
    // stricter than ==: 0.0 and -0.0 count as different.
    if (haveFirst && std::memcmp(first.data(), total.data(), sizeof(Curve)) != 0) {
      return testing::AssertionFailure() << "vector width " << width << " differs from the widest";
    }
    first = total;
    haveFirst = true;
  }
  Curve freq{}, total{};
  ChannelResponseCurve(channel, freq, total);
  // By now first is the curve of the last width tried. The list of widths must not be empty, or
  // this would compare against the zeros first started with.
  if (std::memcmp(first.data(), total.data(), sizeof(Curve)) != 0) {
    return testing::AssertionFailure() << "the product's choice differs from the widest width";
  }
  return testing::AssertionSuccess();
}

struct NamedChannel {
  std::string name;
  CrossoverFilter hp;
  CrossoverFilter lp;
  std::vector<PeakingBand> bands;
  bool eqBypass = false;
};

// A crossover side that takes no part: slope 0 together with the bypass flag, the same pairing the
// random filters use.
const CrossoverFilter kOff{20, kButterworth, 0, true};

std::vector<NamedChannel> NamedChannels() {
  // The crossover cases still need bands, or no curve is produced. Eleven bands of 0 dB satisfy
  // that and add nothing, so the filters alone shape the result.
  const std::vector<PeakingBand> flat(11, PeakingBand{1000, 0.0, 5.8, true});
  std::vector<NamedChannel> cases;
  for (int order : {2, 4}) {
    for (int type : {kButterworth, kLinkwitzRiley, kBessel}) {
      const std::string id = "type" + std::to_string(type) + "_order" + std::to_string(order);
      cases.push_back({"hp_1000_" + id, {1000, type, order, false}, kOff, flat});
      cases.push_back({"lp_1000_" + id, kOff, {1000, type, order, false}, flat});
    }
  }
  cases.push_back({"band_plus6_q2", kOff, kOff, {{1000, 6.0, 2.0, true}}});
  cases.push_back({"boost_and_cut", kOff, kOff, {{700, 6.0, 3.0, true}, {700, -6.0, 3.0, true}}});
  // Odd Linkwitz-Riley orders are rounded up in the design, so these two run as orders 4 and 8.
  cases.push_back({"lr_slope3", {150, kLinkwitzRiley, 3, false}, {3000, kLinkwitzRiley, 7, false}, flat});
  // Slopes 12 and 40 both end up as order 8, the highest the design builds.
  cases.push_back({"slope_above_8", {150, kBessel, 12, false}, {3000, kButterworth, 40, false}, flat});
  // Both cut-offs lie above the 22000 Hz design limit, so both filters are designed at 22000 Hz.
  cases.push_back({"cutoff_above_22k", {25000, kButterworth, 2, false}, {30000, kBessel, 5, false}, flat});
  cases.push_back({"hp8_floor", {20000, kButterworth, 8, false}, kOff, flat});
  cases.push_back({"hp8_floor_bessel_lr", {19000, kBessel, 8, false}, {20, kLinkwitzRiley, 8, false}, flat});
  cases.push_back({"bypassed_eq", {60, kBessel, 3, false}, kOff, {{100, 9.0, 1.0, true}}, true});
  cases.push_back({"first_order", {20, kButterworth, 1, false}, {20000, kBessel, 1, false}, flat});
  cases.push_back({"low_corners", {20, kLinkwitzRiley, 8, false}, {20, kButterworth, 8, false}, flat});
  // Narrow deep bands piled on the lowest frequency: every denominator is tiny there, and their
  // product would sink below the smallest double if it were carried as it is.
  cases.push_back({"crowded_low_bands", {20, kBessel, 8, false}, {20, kBessel, 8, false},
                   std::vector<PeakingBand>(31, PeakingBand{20, -18.0, 9.0, true})});
  // The opposite extreme: 31 bands of 12 dB at one centre add up to as much as 372 dB near 21 Hz,
  // while the low-pass falls steeply at the other end.
  cases.push_back({"crowded_boosts", kOff, {20000, kLinkwitzRiley, 8, false},
                   std::vector<PeakingBand>(31, PeakingBand{21, 12.0, 9.0, true})});
  // Gains no editor allows but a file may hold: coefficients too large for the fast evaluation.
  cases.push_back({"huge_gains", kOff, kOff, {{1000, 450.0, 2.0, true}, {50, -450.0, 0.5, true}}});
  return cases;
}

TEST(OracleAgreement, NamedChannels) {
  for (const NamedChannel& c : NamedChannels()) {
    ChannelCurveInput channel;
    channel.hp = c.hp;
    channel.lp = c.lp;
    channel.eqBypass = c.eqBypass;
    // The channel refers to the bands instead of owning them, so the vector must outlive the call.
    // Here it belongs to the case being looped over.
    channel.bands = c.bands;
    EXPECT_TRUE(ChannelAgrees(channel)) << c.name;
  }
}

// Random channels over the model's whole editing range, with a fixed seed so that a failure
// can be replayed.
TEST(OracleAgreement, RandomChannels) {
  // All draws share this generator, so adding, removing or reordering one changes every channel
  // after it. A replay also needs the same standard library, since the standard does not fix the
  // distributions' algorithms.
  std::mt19937 rng(20261215);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Uniform in the exponent, so each of the three decades from 20 to 20000 Hz is equally likely.
  // 4.30103 is log10(20000), and a draw of 3.0 gives 1000 Hz.
  auto logFreq = [&] { return static_cast<int>(std::lround(std::pow(10.0, uniform(std::log10(20.0), 4.30103)))); };
  auto filter = [&] {
    CrossoverFilter f;
    f.fs = logFreq();
    f.type = integer(1, 3);
    // Goes past 8 on purpose, so that 9 and 10 exercise the clamp. A slope of 0 is paired with
    // bypass on the next line.
    f.slope = integer(0, 10);
    f.bypass = f.slope == 0;
    return f;
  };

  for (int run = 0; run < 300; ++run) {
    std::vector<PeakingBand> bands(integer(0, 1) ? 31 : 11);
    for (PeakingBand& b : bands) {
      b.freq = logFreq();
      // About one band in five gets exactly 0 dB, a value the continuous draw would practically
      // never hit.
      b.gainDb = integer(0, 4) == 0 ? 0.0 : static_cast<float>(uniform(-18.0, 12.0));
      b.q = static_cast<float>(uniform(0.5, 9.0));
      b.enable = integer(0, 9) != 0;
    }
    ChannelCurveInput channel;
    channel.hp = filter();
    channel.lp = filter();
    channel.eqBypass = integer(0, 9) == 0;
    channel.bands = bands;
    // Stops at the first bad run, while the named cases use EXPECT so that each of them is
    // reported.
    ASSERT_TRUE(ChannelAgrees(channel)) << "run " << run;
  }
}

TEST(OracleAgreement, CrossoverResponseEveryFamilyOrderAndSelector) {
  const Curve& grid = StandardFrequencyGrid();
  Curve out{};
  std::array<double, kCurvePoints> ref{};
  for (int selector : {kLowPassFilter, kHighPassFilter}) {
    for (int type : {kButterworth, kLinkwitzRiley, kBessel}) {
      // Reaches one step outside the valid orders at both ends: 0 is designed as order 1 and 9 as
      // order 8. With the other loops this makes 2 x 3 x 10 x 6 = 360 curves.
      for (int order = 0; order <= 9; ++order) {
        for (int fc : {20, 63, 1000, 12500, 20000, 24000}) {
          CrossoverResponseDb(selector, fc, order, type, grid, out);
          literal::CrossoverResponseDb(selector, fc, order, type, kCurvePoints, grid.data(), ref.data());
          ASSERT_TRUE(CurvesAgree(out.data(), ref.data(), kCurvePoints))
              << "selector " << selector << " type " << type << " order " << order << " fc " << fc;
        }
      }
    }
  }
}

TEST(OracleAgreement, SectionProductsOnAnArbitraryGrid) {
  std::vector<double> grid;
  for (double f = 5.0; f < 30000.0; f *= 1.37) grid.push_back(f);
  // The loop ends near 24570 Hz, so 21000 steps back and the grid is not ascending. The last two
  // points are half and full rate for 42000 Hz, as 24000 and 48000 are on the standard grid,
  // although the sections are designed for kSampleRate.
  grid.push_back(21000.0);
  grid.push_back(42000.0);
  std::vector<Biquad> sections;
  std::vector<literal::Section> refSections;
  // Each triple is centre in Hz, gain in dB and Q.
  const std::array<std::array<double, 3>, 3> bands{{{90.0, 4.0, 1.2}, {2500.0, -11.0, 6.0}, {15000.0, 2.5, 0.6}}};
  for (const auto& b : bands) {
    sections.push_back(DesignPeakingBiquad(kSampleRate, b[0], b[1], b[2]));
    refSections.push_back(literal::DesignPeakingBiquad(kSampleRate, b[0], b[1], b[2]));
  }
  std::vector<double> out(grid.size()), ref(grid.size());
  EvaluateSectionsDb(sections, grid, out);
  literal::EvaluateSectionsDb(refSections.data(), static_cast<int>(refSections.size()), grid.data(),
                              static_cast<int>(grid.size()), ref.data());
  EXPECT_TRUE(CurvesAgree(out.data(), ref.data(), static_cast<int>(grid.size())));
}

}  // namespace
}  // namespace dspmath
