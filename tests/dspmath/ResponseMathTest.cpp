/*
 * Checks the response math against levels known from filter theory and against results it must
 * reproduce by a second route. Design tests compare crossover stages exactly, which pins how
 * orders, cut-offs and families are normalised before any curve exists. Response tests then
 * evaluate those stages or single peaking bands on a grid and read chosen points. A grid carries
 * its own sampling rate in its last two points, so even a single-frequency reading needs them. The
 * channel tests share a fixture whose channel refers to the fixture's band array, so editing that
 * array changes the next curve.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "LiteralResponse.h"
#include "dspmath/ResponseMath.h"

namespace dspmath {
namespace {

// A grid whose second-to-last point is 24000 Hz, so its reference rate is exactly 48000 Hz.
std::vector<double> GridAt(std::initializer_list<double> points) {
  std::vector<double> g(points);
  g.push_back(24000.0);
  g.push_back(48000.0);
  return g;
}

// Reads the level at one frequency. f goes first so that its result is out[0]; the two points
// GridAt appends are there just to fix the rate.
double CrossoverAt(int selector, int fc, int order, int type, double f) {
  const std::vector<double> grid = GridAt({f});
  std::vector<double> out(grid.size());
  CrossoverResponseDb(selector, fc, order, type, grid, out);
  return out[0];
}

TEST(FrequencyGrid, RunsLogarithmicallyFromOneHertzToNyquistThenTheRate) {
  const Curve& g = StandardFrequencyGrid();
  // Point k is 24000^((k+1)/511), so the grid starts one step above 1 Hz and reaches 24000 at k =
  // 510. The last point is the rate itself, outside the progression, and can be compared exactly.
  EXPECT_NEAR(g[0], std::pow(24000.0, 1.0 / 511.0), 1e-12);
  EXPECT_NEAR(g[0], 1.01993, 1e-5);
  EXPECT_NEAR(g[510], 24000.0, 1e-8);
  EXPECT_EQ(g[511], 48000.0);
  for (int k = 1; k < kCurvePoints; ++k) EXPECT_LT(g[k - 1], g[k]) << k;

  // The same rule with four points and a rate of 100: 50^(1/3) = 3.68, 50^(2/3) = 13.57, 50, then
  // 100.
  std::array<double, 4> small{};
  MakeFrequencyGrid(100.0, small);
  EXPECT_NEAR(small[0], std::pow(50.0, 1.0 / 3.0), 1e-12);
  EXPECT_NEAR(small[2], 50.0, 1e-12);
  EXPECT_EQ(small[3], 100.0);
}

struct CutoffCase {
  int type;
  int order;
  double expectedDb;
};

class CrossoverAtCutoff : public testing::TestWithParam<CutoffCase> {};

TEST_P(CrossoverAtCutoff, ReadsTheFamilysLevelForLowAndHighPass) {
  const CutoffCase c = GetParam();
  for (int selector : {kLowPassFilter, kHighPassFilter}) {
    EXPECT_NEAR(CrossoverAt(selector, 1000, c.order, c.type, 1000.0), c.expectedDb, 0.005) << "selector " << selector;
    // The literal reference agrees on the known values too.
    const std::vector<double> grid = GridAt({1000.0});
    std::vector<double> ref(grid.size());
    literal::CrossoverResponseDb(selector, 1000, c.order, c.type, static_cast<int>(grid.size()), grid.data(),
                                 ref.data());
    EXPECT_NEAR(ref[0], c.expectedDb, 0.005);
  }
}

// The levels follow from the power left at the cut-off: 10 log10(1/2) = -3.0103 for Butterworth
// and 10 log10(1/4) = -6.0206 for Linkwitz-Riley, whatever the order. Bessel depends on the order:
// 1/3 gives -4.7712 and 1/6 gives -7.7815.
INSTANTIATE_TEST_SUITE_P(Families, CrossoverAtCutoff,
                         testing::Values(CutoffCase{kButterworth, 2, -3.0103}, CutoffCase{kButterworth, 4, -3.0103},
                                         CutoffCase{kLinkwitzRiley, 2, -6.0206}, CutoffCase{kLinkwitzRiley, 4, -6.0206},
                                         CutoffCase{kBessel, 2, -4.7712}, CutoffCase{kBessel, 4, -7.7815}));

TEST(CrossoverResponse, PassesFlatFarFromTheCutoffAndFallsWithTheOrder) {
  EXPECT_NEAR(CrossoverAt(kLowPassFilter, 1000, 4, kButterworth, 20.0), 0.0, 1e-3);
  EXPECT_NEAR(CrossoverAt(kHighPassFilter, 1000, 4, kButterworth, 20000.0), 0.0, 0.05);
  // One octave past the cut-off, 6 dB per order and octave asymptotically.
  const double second = CrossoverAt(kLowPassFilter, 1000, 2, kButterworth, 4000.0);
  const double fourth = CrossoverAt(kLowPassFilter, 1000, 4, kButterworth, 4000.0);
  // Both readings are negative, about -24.5 and -48.9 dB, so their quotient is positive and close
  // to 2.
  EXPECT_NEAR(fourth / second, 2.0, 0.1);
}

// Compares with == because equivalent requests must lead to the very same computation, not to a
// similar filter. Unused stages count too.
bool SameStages(const CrossoverStages& a, const CrossoverStages& b) {
  for (int i = 0; i < kMaxCrossoverStages; ++i) {
    if (a[i].kind != b[i].kind || a[i].coefficient != b[i].coefficient || a[i].cosine != b[i].cosine) return false;
  }
  return true;
}

TEST(CrossoverDesign, LinkwitzRileyRoundsOddOrdersUp) {
  const CrossoverStages third = DesignCrossoverStages(true, 500, 3, kLinkwitzRiley);
  EXPECT_TRUE(SameStages(third, DesignCrossoverStages(true, 500, 4, kLinkwitzRiley)));
  EXPECT_EQ(third[0].kind, kStageSecondOrder);
  EXPECT_EQ(third[1].kind, kStageSecondOrder);
  EXPECT_EQ(third[2].kind, kStageEmpty);
  // Damping 1.4142135624 in beta = (2 - d sin w) / (2 + d sin w).
  const double w = 2.0 * std::numbers::pi * 500.0 / 48000.0;
  // This must stay the ten-decimal constant. Using std::sqrt(2.0) would move the coefficient by
  // about 1e-12, far more than the few units in the last place EXPECT_DOUBLE_EQ allows.
  const double d = 1.4142135624;
  // At 500 Hz, sin w is about 0.0654 and the coefficient about 0.9116.
  EXPECT_DOUBLE_EQ(third[0].coefficient, (2.0 - d * std::sin(w)) / (2.0 + d * std::sin(w)));
  EXPECT_DOUBLE_EQ(third[1].coefficient, third[0].coefficient);
  EXPECT_TRUE(SameStages(DesignCrossoverStages(false, 500, 7, kLinkwitzRiley),
                         DesignCrossoverStages(false, 500, 8, kLinkwitzRiley)));
}

TEST(CrossoverDesign, OrdersAreClampedToOneThroughEight) {
  for (int type : {kButterworth, kLinkwitzRiley, kBessel}) {
    EXPECT_TRUE(SameStages(DesignCrossoverStages(true, 800, 9, type), DesignCrossoverStages(true, 800, 8, type)));
    // The largest int is odd, so for Linkwitz-Riley, rounding up by adding 1 before clamping would
    // overflow.
    EXPECT_TRUE(
        SameStages(DesignCrossoverStages(true, 800, 2147483647, type), DesignCrossoverStages(true, 800, 8, type)));
  }
  // A slope of 0 reaching the design is a first-order filter.
  const CrossoverStages zero = DesignCrossoverStages(false, 800, 0, kButterworth);
  EXPECT_EQ(zero[0].kind, kStageFirstOrder);
  EXPECT_EQ(zero[1].kind, kStageEmpty);
  EXPECT_TRUE(SameStages(zero, DesignCrossoverStages(false, 800, 1, kButterworth)));
  // Linkwitz-Riley rounds 1 up to 2, but 0 (even) goes straight to the first-order clamp.
  const CrossoverStages lrZero = DesignCrossoverStages(false, 800, 0, kLinkwitzRiley);
  EXPECT_EQ(lrZero[0].kind, kStageFirstOrder);
  // The smallest int, spelled as a subtraction because 2147483648 does not fit an int. It is even,
  // so it takes the same path as 0.
  EXPECT_TRUE(SameStages(DesignCrossoverStages(false, 800, -2147483647 - 1, kLinkwitzRiley), lrZero));
  EXPECT_TRUE(SameStages(DesignCrossoverStages(false, 800, 1, kLinkwitzRiley),
                         DesignCrossoverStages(false, 800, 2, kLinkwitzRiley)));
  // An odd order fills its second-order stages first, then the first-order one.
  const CrossoverStages fifth = DesignCrossoverStages(true, 800, 5, kBessel);
  EXPECT_EQ(fifth[0].kind, kStageSecondOrder);
  EXPECT_EQ(fifth[1].kind, kStageSecondOrder);
  EXPECT_EQ(fifth[2].kind, kStageFirstOrder);
  EXPECT_EQ(fifth[3].kind, kStageEmpty);
}

TEST(CrossoverDesign, CutoffsAboveTwentyTwoKilohertzAreDesignedThere) {
  for (int type : {kButterworth, kLinkwitzRiley, kBessel}) {
    EXPECT_TRUE(SameStages(DesignCrossoverStages(true, 30000, 4, type), DesignCrossoverStages(true, 22000, 4, type)));
  }
}

TEST(CrossoverDesign, UnknownFamiliesAreDesignedAsButterworth) {
  for (int type : {0, 4, -1, 99}) {
    EXPECT_TRUE(
        SameStages(DesignCrossoverStages(true, 300, 5, type), DesignCrossoverStages(true, 300, 5, kButterworth)));
  }
}

TEST(CrossoverResponse, FarStopBandPointsAreFlooredAtMinus400PerStage) {
  const Curve& grid = StandardFrequencyGrid();
  Curve out{};
  CrossoverResponseDb(kHighPassFilter, 20000, 8, kButterworth, grid, out);
  // Each of the four stages is at or below 1e-8 on its own there.
  EXPECT_NEAR(out[0], -1600.0, 1e-9);
  // The sections as one product are floored once.
  std::vector<Biquad> sections;
  // The false here and in StageSection both mean high-pass and must match, because a stage does
  // not say which kind it was designed for.
  for (const CrossoverStage& s : DesignCrossoverStages(false, 20000, 8, kButterworth)) {
    sections.push_back(StageSection(false, s));
  }
  // At the same point the two routes lie 1200 dB apart, so they are interchangeable only where no
  // floor applies.
  EvaluateSectionsDb(sections, grid, out);
  EXPECT_NEAR(out[0], -400.0, 1e-9);
  // Point 500 is about 19.7 kHz, just below the cut-off, where the response is far from the floor.
  EXPECT_GT(out[500], -10.0);
}

TEST(ResponseAtTheRate, TheLastGridPointReadsLikeZeroHertz) {
  const Curve& grid = StandardFrequencyGrid();
  // At the sampling rate the phase is a full turn, so z is 1 just as at 0 Hz. The last two
  // standard points are kept so that both grids imply the same rate.
  const std::vector<double> zeroGrid{0.0, grid[510], grid[511]};
  Curve full{};
  std::vector<double> zero(3);
  for (int selector : {kLowPassFilter, kHighPassFilter}) {
    for (int type : {kButterworth, kLinkwitzRiley, kBessel}) {
      CrossoverResponseDb(selector, 120, 3, type, grid, full);
      CrossoverResponseDb(selector, 120, 3, type, zeroGrid, zero);
      EXPECT_NEAR(full[511], zero[0], 1e-9) << selector << " " << type;
    }
  }
  PeakingResponseDb(kSampleRate, 40.0, -7.5, 1.3, grid, full);
  PeakingResponseDb(kSampleRate, 40.0, -7.5, 1.3, zeroGrid, zero);
  EXPECT_NEAR(full[511], zero[0], 1e-9);
}

TEST(PeakingResponse, ABandReadsItsGainAtItsCentre) {
  const std::vector<double> grid = GridAt({1000.0});
  std::vector<double> out(grid.size());
  PeakingResponseDb(kSampleRate, 1000.0, 6.0, 2.0, grid, out);
  EXPECT_NEAR(out[0], 6.0, 1e-9);
  PeakingResponseDb(kSampleRate, 1000.0, -9.5, 0.7, grid, out);
  EXPECT_NEAR(out[0], -9.5, 1e-9);
}

// A cut must be the exact inverse of the boost with the same Q, so their levels in dB sum to zero
// at every point, not just at the centre.
TEST(PeakingResponse, BoostAndCutOfTheSameBandCancel) {
  const Curve& grid = StandardFrequencyGrid();
  for (double q : {0.5, 2.0, 9.0}) {
    Curve boost{}, cut{};
    PeakingResponseDb(kSampleRate, 250.0, 6.0, q, grid, boost);
    PeakingResponseDb(kSampleRate, 250.0, -6.0, q, grid, cut);
    for (int k = 0; k < kCurvePoints; ++k) ASSERT_NEAR(boost[k] + cut[k], 0.0, 1e-9) << "q " << q << " point " << k;
  }
}

TEST(PeakingResponse, ZeroGainIsExactlyFlat) {
  Curve out{};
  PeakingResponseDb(kSampleRate, 3150.0, 0.0, 5.8, StandardFrequencyGrid(), out);
  // The band is still evaluated here, so a little rounding is allowed. Skipped bands are held to
  // exactly 0.0 in the channel tests.
  for (int k = 0; k < kCurvePoints; ++k) ASSERT_NEAR(out[k], 0.0, 1e-12) << k;
}

class ChannelCurve : public testing::Test {
 protected:
  ChannelCurve() {
    for (int i = 0; i < 31; ++i) {
      // Centres run from 100 to 15100 Hz and gains cycle through -2.5, -1.5, -0.5, 0.5 and 1.5 dB.
      // None is zero, so a band that should be silent but is not would show.
      bands[i] = {100 + 500 * i, (i % 5) - 2.5, 1.5, true};
    }
    channel.hp = {20, kBessel, 0, true};
    channel.lp = {20000, kBessel, 0, true};
    // Set once and still valid after a test edits bands, since the channel looks at the array and
    // takes no copy.
    channel.bands = bands;
  }

  std::array<PeakingBand, 31> bands{};
  ChannelCurveInput channel;
  Curve freq{};
  Curve total{};
};

TEST_F(ChannelCurve, BypassedOrSilentBandsContributeExactlyNothing) {
  channel.eqBypass = true;
  ASSERT_TRUE(ChannelResponseCurve(channel, freq, total));
  for (int k = 0; k < kCurvePoints; ++k) ASSERT_EQ(total[k], 0.0) << k;
  // The frequencies are filled in even when nothing shapes the curve.
  EXPECT_EQ(freq, StandardFrequencyGrid());

  channel.eqBypass = false;
  for (PeakingBand& b : bands) b.enable = false;
  ASSERT_TRUE(ChannelResponseCurve(channel, freq, total));
  for (int k = 0; k < kCurvePoints; ++k) ASSERT_EQ(total[k], 0.0) << k;
}

TEST_F(ChannelCurve, SumsCrossoverAndBands) {
  channel.hp = {80, kLinkwitzRiley, 4, false};
  channel.lp = {5000, kButterworth, 3, false};
  ASSERT_TRUE(ChannelResponseCurve(channel, freq, total));
  const Curve& grid = StandardFrequencyGrid();
  Curve hp{}, lp{}, band{};
  CrossoverResponseDb(kHighPassFilter, 80, 4, kLinkwitzRiley, grid, hp);
  CrossoverResponseDb(kLowPassFilter, 5000, 3, kButterworth, grid, lp);
  // Levels in dB add where responses multiply, so the expected curve is the sum of both filters
  // and all 31 bands, each evaluated alone.
  std::vector<double> sum(hp.begin(), hp.end());
  for (int k = 0; k < kCurvePoints; ++k) sum[k] += lp[k];
  for (const PeakingBand& b : bands) {
    PeakingResponseDb(kSampleRate, b.freq, b.gainDb, b.q, grid, band);
    for (int k = 0; k < kCurvePoints; ++k) sum[k] += band[k];
  }
  for (int k = 0; k < kCurvePoints; ++k) ASSERT_NEAR(total[k], sum[k], 1e-9) << k;
}

TEST_F(ChannelCurve, AChannelWithoutBandsLeavesItsArraysAlone) {
  channel.bands = {};
  // Marker values that a written curve would not leave: the real frequency at point 100 is about
  // 7.34 Hz.
  freq.fill(7.0);
  total.fill(-3.0);
  EXPECT_FALSE(ChannelResponseCurve(channel, freq, total));
  EXPECT_EQ(freq[100], 7.0);
  EXPECT_EQ(total[100], -3.0);
}

TEST_F(ChannelCurve, ExtremeGainsNeitherOverflowNorLosePrecision) {
  // Together 31 x 300 = 9300 dB, an amplitude of 10^465, while a double ends near 1.8 x 10^308. A
  // plain running product over the bands would become infinite.
  for (PeakingBand& b : bands) b = {1000, 300.0, 2.0, true};
  ASSERT_TRUE(ChannelResponseCurve(channel, freq, total));
  Curve one{};
  PeakingResponseDb(kSampleRate, 1000, 300.0, 2.0, StandardFrequencyGrid(), one);
  // The tolerance grows with the level, to about 3e-4 dB where one band reads 300 dB. The added
  // 1e-9 covers points where the band is almost flat.
  for (int k = 0; k < kCurvePoints; ++k) ASSERT_NEAR(total[k], 31.0 * one[k], 1e-6 * std::fabs(one[k]) + 1e-9) << k;
}

}  // namespace
}  // namespace dspmath
