// The bands a filter list becomes must play what the file's textbook filters play: checked
// against the oracle of CookbookOracle.h through the channel curve the tool draws.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CookbookOracle.h"
#include "eqfit/BandConversion.h"
#include "eqfit/FilterImport.h"
#include "tuning/ModelHelpers.h"

namespace {

// The largest difference between the channel's curve and want(hz) from 20 Hz to 20 kHz.
// Points where the curve and the wanted response both lie below floorDb are skipped.
template <typename Want>
double WorstOver20To20k(const tuning::TuningProfile& p, int ch, Want want, double floorDb = -1000.0) {
  dspmath::Curve freq{}, db{};
  EXPECT_TRUE(tuning::ComputeChannelCurve(p, ch, freq, db));
  double worst = 0.0;
  for (size_t i = 0; i < freq.size(); ++i) {
    if (freq[i] < 20.0 || freq[i] > 20000.0) continue;
    const double w = want(freq[i]);
    if (w < floorDb && db[i] < floorDb) continue;
    worst = std::max(worst, std::fabs(db[i] - w));
  }
  return worst;
}

tuning::TuningProfile FlatProfile() {
  tuning::TuningProfile p;
  for (auto& c : p.channels) {
    c.crossover.hp.SetSlope(0);
    c.crossover.lp.SetSlope(0);
  }
  return p;
}

eqfit::FilterList OnePeak(double f, double g, double q) {
  eqfit::FilterList list;
  eqfit::ListedFilter pk;
  pk.typeName = "PK";
  pk.freqHz = f;
  pk.gainDb = g;
  pk.q = q;
  pk.hasQ = true;
  list.filters.push_back(pk);
  return list;
}

struct PeakCase {
  double f, g, q;
  double goalDb;  // what the processor's steps (whole hertz, tenths of dB and of Q) allow
};

// The largest difference between a processor band and the textbook filter over 20 Hz..20 kHz.
double BandError(const eqfit::BandValues& b, const oracle::Section& s) {
  double worst = 0.0;
  for (double hz : eqfit::ComparisonFrequencies())
    worst = std::max(worst, std::fabs(eqfit::ProcessorBandDb(b, hz) - oracle::Db(s, hz)));
  return worst;
}

// Gains from deep cuts to strong boosts, broad to narrow bands, low to high centres: each single
// filter lands on the processor's best band for it: no band within two steps of each value
// plays the textbook response closer, and the usual filters come within 0.05 dB. Narrow deep cuts
// cannot: a tenth of Q is a coarse step there.
TEST(PeakingConversion, EachFilterBecomesTheClosestBandTheProcessorTakes) {
  const PeakCase cases[] = {
      {100, -3.0, 1.41, 0.05}, {1000, 6.0, 2.0, 0.05},  {2500, -6.0, 0.7, 0.05},  {30, 3.0, 0.9, 0.05},
      {180, 3.2, 0.6, 0.05},   {4100, 0.4, 5.0, 0.05},  {15000, -6.0, 3.0, 0.05}, {12000, 5.0, 2.0, 0.05},
      {440, -4.5, 4.3, 0.05},  {1000, -15.0, 1.0, 0.07}, {8000, 9.0, 1.0, 0.1},   {500, -18.0, 1.2, 0.1},
      {63.8, -12.0, 4.0, 0.2},
  };
  for (const PeakCase& c : cases) {
    tuning::TuningProfile p = FlatProfile();
    eqfit::ImportReport r;
    ASSERT_TRUE(eqfit::ImportFilterList(OnePeak(c.f, c.g, c.q), 0, p, r)) << r.refusal;
    const oracle::Section s = oracle::Peaking(c.f, c.g, c.q);
    const double worst = WorstOver20To20k(p, 0, [&](double hz) { return oracle::Db(s, hz); });
    EXPECT_LT(worst, c.goalDb) << c.f << " Hz " << c.g << " dB Q " << c.q;
    EXPECT_FALSE(r.mapped.at(0).clamped);
    EXPECT_NEAR(r.mapped.at(0).residualDb, worst, 0.01);

    const tuning::EqBand& got = tuning::BandsOf(p, 0)[0];
    const eqfit::BandValues chosen{got.freq, got.eqGain, got.eqFactor};
    const double chosenError = BandError(chosen, s);
    for (int df = -2; df <= 2; ++df)
      for (int dg = -2; dg <= 2; ++dg)
        for (int dq = -2; dq <= 2; ++dq) {
          const eqfit::BandValues other{got.freq + df, got.eqGain + dg / 10.0f, got.eqFactor + dq / 10.0f};
          if (other.q < 0.5f || other.q > 9.0f) continue;
          ASSERT_GE(BandError(other, s), chosenError - 1e-9)
              << c.f << " Hz " << c.g << " dB Q " << c.q << ": " << other.freq << " Hz " << other.gainDb << " dB Q "
              << other.q << " is closer";
        }
  }
}

TEST(PeakingConversion, SameQIsNotTheSameBandwidth) {
  const oracle::Section s = oracle::Peaking(1000, -15.0, 1.0);
  tuning::TuningProfile naive = FlatProfile();
  auto bands = tuning::BandsOf(naive, 0);
  bands[0] = {-15.0f, 1.0f, 1000, 1};
  naive.channels[0].bypass = 0;
  const double naiveWorst = WorstOver20To20k(naive, 0, [&](double hz) { return oracle::Db(s, hz); });
  EXPECT_GT(naiveWorst, 1.0);

  const eqfit::PeakingMatch m = eqfit::MatchPeaking(1000, -15.0, 1.0);
  EXPECT_GT(std::fabs(m.band.q - 1.0f), 0.5f);
  EXPECT_LT(m.maxErrorDb, 0.07);
}

TEST(PeakingConversion, ExactQConversionRoundTrips) {
  for (double g : {-18.0, -6.0, 0.5, 12.0})
    for (double q : {0.5, 1.3, 4.0, 9.0}) {
      const double qc = eqfit::CookbookQOf(700, g, q);
      EXPECT_NEAR(eqfit::ProcessorQOf(700, g, qc), q, 1e-9) << g << " " << q;
    }
}

// Outside the band ranges the values are clamped, the remaining error told.
TEST(PeakingConversion, OutOfRangeValuesAreClampedAndTheErrorTold) {
  // Beyond the gains, below the frequencies, narrower and broader than the processor's Q allows
  // (a deep narrow cut needs a far higher Q on the processor than in the file).
  const PeakCase cases[] = {{1000, -24.0, 2.0, 0}, {10, -6.0, 1.0, 0},  {1000, 6.0, 40.0, 0},
                            {3000, 3.0, 0.1, 0},   {40, -18.0, 8.0, 0}, {19000, -8.0, 2.0, 0}};
  for (const PeakCase& c : cases) {
    const eqfit::PeakingMatch m = eqfit::MatchPeaking(c.f, c.g, c.q);
    EXPECT_TRUE(m.clamped) << c.f << " " << c.g << " " << c.q;
    EXPECT_GE(m.band.freq, 20);
    EXPECT_LE(m.band.freq, 20000);
    EXPECT_GE(m.band.gainDb, -18.0f);
    EXPECT_GE(m.band.q, 0.5f);
    EXPECT_LE(m.band.q, 9.0f);
    const oracle::Section s = oracle::Peaking(c.f, c.g, c.q);
    double worst = 0.0;
    for (double hz : eqfit::ComparisonFrequencies())
      worst = std::max(worst, std::fabs(eqfit::ProcessorBandDb(m.band, hz) - oracle::Db(s, hz)));
    EXPECT_NEAR(m.maxErrorDb, worst, 1e-6);
    EXPECT_GT(m.maxErrorDb, 0.05);
  }
}

// A whole list: ten filters together stay within 0.1 dB of the file.
TEST(PeakingConversion, TenFiltersTogetherWithinATenth) {
  const PeakCase list[] = {{32, -6.5, 3.1, 0}, {58.5, 4.0, 2.2, 0},  {110, -5.0, 2.5, 0}, {240, 2.5, 1.1, 0},
                           {470, -4.0, 3.3, 0}, {980, 1.5, 0.8, 0},  {2150, -7.0, 2.4, 0}, {3900, 3.5, 2.0, 0},
                           {7800, -2.5, 1.7, 0}, {14500, 5.0, 1.2, 0}};
  eqfit::FilterList fl;
  for (const PeakCase& c : list) fl.filters.push_back(OnePeak(c.f, c.g, c.q).filters[0]);
  tuning::TuningProfile p = FlatProfile();
  eqfit::ImportReport r;
  ASSERT_TRUE(eqfit::ImportFilterList(fl, 2, p, r)) << r.refusal;
  const double worst = WorstOver20To20k(p, 2, [&](double hz) {
    double sum = 0.0;
    for (const PeakCase& c : list) sum += oracle::Db(oracle::Peaking(c.f, c.g, c.q), hz);
    return sum;
  });
  EXPECT_LT(worst, 0.1);
  EXPECT_NEAR(r.maxErrorDb, worst, 0.02);
}

// High- and low-pass lines become the crossover when a family and order play them.
TEST(CrossoverConversion, PassLinesMapOntoFamilyAndOrder) {
  struct Case {
    const char* text;
    bool lowPass;
    int fs, type, slope;
  };
  const Case cases[] = {
      {"Filter 1: ON HP Fc 80 Hz", false, 80, dspmath::kButterworth, 2},
      {"Filter 1: ON HPQ Fc 80 Hz Q 0.707", false, 80, dspmath::kButterworth, 2},
      {"Filter 1: ON HP1 Fc 120 Hz", false, 120, dspmath::kButterworth, 1},
      {"Filter 1: ON LPQ Fc 2500 Hz Q 0.5", true, 2500, dspmath::kLinkwitzRiley, 2},
      {"Filter 1: ON LP Fc 3000 Hz\nFilter 2: ON LP Fc 3000 Hz", true, 3000, dspmath::kLinkwitzRiley, 4},
  };
  for (const Case& c : cases) {
    eqfit::FilterList list;
    eqfit::ReadError e;
    ASSERT_TRUE(eqfit::ReadFilterList(c.text, list, e)) << e.Describe();
    tuning::TuningProfile p = FlatProfile();
    eqfit::ImportReport r;
    ASSERT_TRUE(eqfit::ImportFilterList(list, 0, p, r)) << c.text << ": " << r.refusal;
    const tuning::FilterSettings& f = c.lowPass ? p.channels[0].crossover.lp : p.channels[0].crossover.hp;
    EXPECT_EQ(f.fs, c.fs) << c.text;
    EXPECT_EQ(f.type, c.type) << c.text;
    EXPECT_EQ(f.slope, c.slope) << c.text;
    EXPECT_EQ(f.bypass, 0);
    // And the curve is the textbook one.
    const double worst = WorstOver20To20k(p, 0, [&](double hz) {
      double sum = 0.0;
      for (const auto& l : list.filters) {
        if (l.order == 1) {
          // First order: the bilinear transform of 1/(1+s) (or s/(1+s)) prewarped at Fc.
          const double k = std::tan(std::numbers::pi * l.freqHz / 48000.0);
          const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * hz / 48000.0);
          const std::complex<double> h = c.lowPass ? k * (z + 1.0) / ((k + 1.0) * z + (k - 1.0))
                                                   : (z - 1.0) / ((k + 1.0) * z + (k - 1.0));
          sum += 20.0 * std::log10(std::abs(h));
        } else {
          const double q = l.hasQ ? l.q : 1.0 / std::sqrt(2.0);
          sum += oracle::Db(c.lowPass ? oracle::LowPass(l.freqHz, q) : oracle::HighPass(l.freqHz, q), hz);
        }
      }
      return sum;
    }, -40.0);
    EXPECT_LT(worst, 0.1) << c.text;
  }
}

}  // namespace
