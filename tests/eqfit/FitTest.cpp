/*
 * Feeds synthetic frequency responses to FitEq and judges the bands it returns by their error
 * figures and ranges. Make samples a formula to get a measurement, BandsAt sums known bands so
 * that the right answer is known beforehand, and ExpectInRanges checks the returned bands against
 * the limits. Parametric mode may place its bands within the fitted range, while graphic mode has
 * to keep the fixed frequencies. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "eqfit/Fit.h"

namespace {

// A measurement made on a log grid from a function of frequency.
template <typename F>
eqfit::Response Make(F level, double perOctave = 12.0) {
  eqfit::Response r;
  // The factor is constant, so the points are evenly spaced in octaves. With perOctave 1 the grid
  // is 10, 20, 40 up to 20480 Hz, twelve points in all.
  for (double f = 10.0; f <= 24000.0; f *= std::pow(2.0, 1.0 / perOctave)) {
    r.hz.push_back(f);
    r.db.push_back(level(f));
  }
  return r;
}

double BandsAt(const std::vector<eqfit::BandValues>& bands, double hz) {
  double s = 0.0;
  // Bands in series multiply their gains, so their decibels add.
  for (const auto& b : bands) s += eqfit::ProcessorBandDb(b, hz);
  return s;
}

// The 1 % slack on lo and hi leaves room for rounding of the frequency. A band at 0 dB does
// nothing, so it may lie outside lo..hi.
void ExpectInRanges(const eqfit::FitResult& r, double maxBoost, double lo = 20.0, double hi = 20000.0) {
  for (const auto& b : r.bands) {
    EXPECT_GE(b.freq, 20);
    EXPECT_LE(b.freq, 20000);
    EXPECT_LE(b.gainDb, maxBoost + 1e-6);
    EXPECT_GE(b.gainDb, -18.0f);
    EXPECT_GE(b.q, 0.5f);
    EXPECT_LE(b.q, 9.0f);
    // Gain and Q must be whole tenths: 2.4 passes because 24 equals its own rounding, 2.45 would
    // not.
    EXPECT_FLOAT_EQ(b.gainDb * 10.0f, std::round(b.gainDb * 10.0f));
    EXPECT_FLOAT_EQ(b.q * 10.0f, std::round(b.q * 10.0f));
    if (b.gainDb != 0.0f) {
      EXPECT_GE(b.freq, lo * 0.99);
      EXPECT_LE(b.freq, hi * 1.01);
    }
  }
}

// A response made of known bands is undone by the fit.
TEST(Fit, RecoversAResponseMadeOfBands) {
  const std::vector<eqfit::BandValues> room = {
      {45, 6.0f, 3.0f}, {120, -4.0f, 1.5f}, {900, 3.0f, 2.0f}, {3500, -5.0f, 4.0f}, {11000, 2.5f, 1.0f}};
  // The 82 dB is a plain level that no set of bands has to correct. The small error demanded below
  // is reachable only if the fit leaves that offset out.
  const eqfit::Response m = Make([&](double hz) { return 82.0 + BandsAt(room, hz); });
  eqfit::FitOptions o;
  const eqfit::FitResult r = eqfit::FitEq(m, {}, 31, o);
  EXPECT_GT(r.rmsBeforeDb, 2.0);
  EXPECT_LT(r.rmsAfterDb, 0.2);
  ExpectInRanges(r, o.maxBoostDb);
  // Up to 31 bands are on offer, but the default options must settle for ten or fewer.
  EXPECT_LE(r.bands.size(), 10u);
}

TEST(Fit, AFlatMeasurementLeavesEveryBandFlat) {
  for (eqfit::FitMode mode : {eqfit::FitMode::kParametric, eqfit::FitMode::kGraphic}) {
    eqfit::FitOptions o;
    o.mode = mode;
    const eqfit::FitResult r = eqfit::FitEq(Make([](double) { return 75.0; }), {}, 31, o);
    // A constant 75 dB counts as no error at all, so the error is taken about the response's own
    // level and not about 0 dB.
    EXPECT_NEAR(r.rmsBeforeDb, 0.0, 1e-9);
    for (const auto& b : r.bands) EXPECT_EQ(b.gainDb, 0.0f);
  }
}

// Measurements far beyond what bands can do: every band stays inside its ranges, the boost
// limit holds, the result does not get worse than doing nothing, and runs agree.
TEST(Fit, ExtremeMeasurementsStayInsideTheRanges) {
  struct Case {
    const char* what;
    eqfit::Response m;
    double maxBoost;
    double lo, hi;
  };
  // The peak and the notch are bell curves over octaves: the peak is 30 dB at 200 Hz and about 11
  // dB a quarter octave away. With one point per octave the level jumps between -8 and 8 dB from
  // each point to the next.
  const Case cases[] = {
      {"+30 dB peak", Make([](double hz) { return 30.0 * std::exp(-std::pow(std::log2(hz / 200.0) * 4.0, 2.0)); }), 6.0,
       20, 20000},
      {"-40 dB notch", Make([](double hz) { return -40.0 * std::exp(-std::pow(std::log2(hz / 3000.0) * 6.0, 2.0)); }),
       3.0, 20, 20000},
      {"one point per octave", Make([](double hz) { return std::fmod(std::log2(hz), 2.0) < 1.0 ? 8.0 : -8.0; }, 1.0),
       0.0, 20, 20000},
      {"steep slope, narrow range", Make([](double hz) { return 20.0 * std::log10(hz); }), 12.0, 50, 500},
  };
  for (const Case& c : cases) {
    for (eqfit::FitMode mode : {eqfit::FitMode::kParametric, eqfit::FitMode::kGraphic}) {
      eqfit::FitOptions o;
      o.mode = mode;
      o.bands = 4;  // enough to meet every limit; fewer keep the test quick
      o.maxBoostDb = c.maxBoost;
      o.loHz = c.lo;
      o.hiHz = c.hi;
      const eqfit::FitResult r = eqfit::FitEq(c.m, {}, 31, o);
      SCOPED_TRACE(c.what);
      // Graphic bands cannot move into lo..hi, so in that mode they are held to the full range
      // instead.
      ExpectInRanges(r, c.maxBoost, mode == eqfit::FitMode::kParametric ? c.lo : 20.0,
                     mode == eqfit::FitMode::kParametric ? c.hi : 20000.0);
      EXPECT_LE(r.rmsAfterDb, r.rmsBeforeDb + 1e-9);
      const eqfit::FitResult again = eqfit::FitEq(c.m, {}, 31, o);
      // Sizes must agree before the loop indexes both results.
      ASSERT_EQ(again.bands.size(), r.bands.size());
      for (size_t i = 0; i < r.bands.size(); ++i) {
        EXPECT_EQ(again.bands[i].freq, r.bands[i].freq);
        EXPECT_EQ(again.bands[i].gainDb, r.bands[i].gainDb);
        EXPECT_EQ(again.bands[i].q, r.bands[i].q);
      }
    }
  }
}

// Graphic mode moves only the gains of the output's fixed bands; a target is followed, not flat.
TEST(Fit, GraphicModeFitsTheFixedBandsToATarget) {
  const eqfit::Response m = Make([](double hz) { return 80.0 + 4.0 * std::sin(std::log2(hz)); });
  // The step of 6 dB at 100 Hz lies inside the fitted range of 20 to 200 Hz, so a fit towards a
  // flat line would miss the target.
  const eqfit::Response target = Make([](double hz) { return hz < 100.0 ? 6.0 : 0.0; });
  eqfit::FitOptions o;
  o.mode = eqfit::FitMode::kGraphic;
  o.loHz = 20.0;
  o.hiHz = 200.0;
  const eqfit::FitResult r = eqfit::FitEq(m, target, 11, o);
  ASSERT_EQ(r.bands.size(), 11u);
  for (size_t i = 0; i < r.bands.size(); ++i) EXPECT_EQ(r.bands[i].freq, tuning::kGeqFrequencies[i]);
  EXPECT_LT(r.rmsAfterDb, 0.5 * r.rmsBeforeDb);
}

}  // namespace
