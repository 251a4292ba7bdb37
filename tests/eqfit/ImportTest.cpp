/*
 * Reads equalizer filter lists, imports them into one output of a TuningProfile and checks the
 * bands, crossover, level and report that come out. Text goes through Read into a FilterList, and
 * ImportFilterList then either changes the profile or refuses with a reason and leaves it alone.
 * The resulting bands are measured with ProcessorBandDb and compared with a graphic curve or with
 * the textbook filters of CookbookOracle.h. The export test runs the path both ways and expects
 * the same channel back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "CookbookOracle.h"
#include "eqfit/BandConversion.h"
#include "eqfit/FilterImport.h"
#include "tuning/ModelHelpers.h"

namespace {

// Binary mode hands the line endings to the reader unchanged. A file that cannot be opened gives
// an empty string, so the failure shows up in the test that uses the text.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(TAVRIN_EQFIT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

eqfit::FilterList Read(const std::string& text) {
  eqfit::FilterList list;
  eqfit::ReadError e;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. After a failed read the test goes on with whatever the list
  // holds.
  EXPECT_TRUE(eqfit::ReadFilterList(text, list, e)) << e.Describe();
  return list;
}

TEST(FilterImport, PeakingFiltersFillTheBandsInFrequencyOrder) {
  tuning::TuningProfile p;
  const tuning::TuningProfile before = p;
  eqfit::ImportReport r;
  ASSERT_TRUE(eqfit::ImportFilterList(Read(Fixture("equalizer_bw_preamp.txt")), 2, p, r)) << r.refusal;
  const auto bands = tuning::BandsOf(p, 2);
  EXPECT_EQ(bands[0].freq, 100);
  EXPECT_EQ(bands[1].freq, 2500);
  EXPECT_EQ(bands[0].enable, 1);
  // Bands the file does not use must end up switched off and at 0 dB.
  for (size_t i = 2; i < bands.size(); ++i) {
    EXPECT_EQ(bands[i].eqGain, 0.0f) << i;
    EXPECT_EQ(bands[i].enable, 0) << i;
  }
  EXPECT_EQ(p.channels[2].bypass, 0);
  EXPECT_FLOAT_EQ(p.channels[2].gain, -7.0f);  // the two preamps
  EXPECT_EQ(p.channels[2].crossover.hp.fs, 60);
  EXPECT_EQ(p.channels[2].crossover.hp.slope, 2);
  EXPECT_EQ(p.channels[2].crossover.hp.type, dspmath::kButterworth);
  // Values are stored as the processor takes them.
  for (const auto& b : bands) {
    EXPECT_FLOAT_EQ(b.eqFactor * 10.0f, std::round(b.eqFactor * 10.0f));
    EXPECT_FLOAT_EQ(b.eqGain * 10.0f, std::round(b.eqGain * 10.0f));
  }
  // Other channels untouched.
  for (int ch : {0, 1, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(p.channels[ch], before.channels[ch]) << ch;
    // BandsOf gives a view into the profile, not a copy, so begin and end taken from two separate
    // calls still belong to the same bands.
    EXPECT_TRUE(
        std::equal(tuning::BandsOf(p, ch).begin(), tuning::BandsOf(p, ch).end(), tuning::BandsOf(before, ch).begin()))
        << ch;
  }
  // The preamps are not counted as filters, although the level they add up to has its own entry in
  // mapped.
  EXPECT_EQ(r.filtersRead, 3);
  EXPECT_EQ(r.mapped.size(), 4u);  // two bands, the high-pass, the level
  EXPECT_LT(r.maxErrorDb, 0.1);
}

// Eleven peaking filters fill a small output: a shelf has no band left to be played by.
std::string ElevenPeaksAndAShelf() {
  std::string text;
  for (int i = 1; i <= 11; ++i)
    text += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(30 + 10 * i) + " Hz Gain -2 dB Q 4\n";
  return text + "Filter 12: ON LS Fc 100 Hz Gain 6 dB\n";
}

// Refused files leave the profile as it was and say why.
TEST(FilterImport, RefusalsNameTheReason) {
  struct Case {
    std::string text;
    int ch;
    const char* why;
  };
  // Channels are counted from 0 here and outputs from 1 in the messages, so channel 6 is reported
  // as output 7.
  const Case cases[] = {
      {Fixture("twelve.txt"), 6, "the file has 12 peaking filters; output 7 has 11 bands"},
      {Fixture("bandpass.txt"), 0,
       "line 2: a band-pass (BP) cannot be played by the output's bands: it reaches beyond their range: Filter 2: ON "
       "BP Fc 1000 Hz Q 2"},
      {ElevenPeaksAndAShelf(), 6, "line 12: a low shelf (LS) differs by "},
      {"GraphicEQ: 20 0; 20000 1\nFilter 2: ON HS Fc 8000 Hz Gain 3 dB\n", 0,
       "line 2: a high shelf (HS) besides a graphic curve"},
      {"Filter 1: ON HPQ Fc 80 Hz Q 2.5\n", 0, "line 1: no crossover high-pass"},
      {"Filter 1: ON NO Fc 50 Hz\n", 0, "line 1: a notch (NO)"},
      {"GraphicEQ: 20 0; 20000 1\nFilter 2: ON PK Fc 100 Hz Gain 1 dB Q 1\n", 0,
       "line 1: a graphic curve and peaking filters in one file"},
      {"# nothing here\n", 0, "the file holds no filters"},
      {"Filter 1: ON HP Fc 3000 Hz\nFilter 2: ON LP Fc 1000 Hz\n", 0, "the high-pass (3000 Hz) would lie above"},
  };
  for (const Case& c : cases) {
    tuning::TuningProfile p;
    const tuning::TuningProfile before = p;
    eqfit::ImportReport r;
    EXPECT_FALSE(eqfit::ImportFilterList(Read(c.text), c.ch, p, r)) << c.text;
    // Searching backwards from position 0 can match only at the very start, so why is a prefix.
    // The message may go on with details such as the size of a shelf's deviation.
    EXPECT_EQ(r.refusal.rfind(c.why, 0), 0u) << r.refusal;
    // Comparing the whole profile also catches an import that changed something before it found
    // the reason to refuse.
    EXPECT_EQ(p, before);
  }
  // Twelve fit a 31-band output.
  tuning::TuningProfile p;
  eqfit::ImportReport r;
  EXPECT_TRUE(eqfit::ImportFilterList(Read(Fixture("twelve.txt")), 0, p, r)) << r.refusal;
}

TEST(FilterImport, LevelNeverAboveZeroAndKeptWithoutPreamp) {
  tuning::TuningProfile p;
  p.channels[0].gain = -4.0f;
  eqfit::ImportReport r;
  ASSERT_TRUE(eqfit::ImportFilterList(Read("Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n"), 0, p, r));
  // Without a preamp line the -4 dB set beforehand must survive the import.
  EXPECT_FLOAT_EQ(p.channels[0].gain, -4.0f);
  ASSERT_TRUE(eqfit::ImportFilterList(Read("Preamp: +2.5 dB\nFilter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\n"), 0, p, r));
  // The file asks for +2.5 dB, which is cut to 0 dB. It replaces the -4 dB and is not added to it,
  // which would give -1.5 dB.
  EXPECT_FLOAT_EQ(p.channels[0].gain, 0.0f);
  // The level is the last entry of mapped, after the bands.
  EXPECT_TRUE(r.mapped.back().clamped);
  ASSERT_EQ(r.notes.size(), 1u);
}

// A graphic curve sets the fixed bands so that their sum meets the curve at every band.
TEST(FilterImport, GraphicCurveSetsTheFixedBands) {
  for (int ch : {0, 7}) {
    tuning::TuningProfile p;
    eqfit::ImportReport r;
    const eqfit::FilterList list = Read(Fixture("graphic.txt"));
    ASSERT_TRUE(eqfit::ImportFilterList(list, ch, p, r)) << r.refusal;
    EXPECT_TRUE(r.graphicMode);
    const auto bands = tuning::BandsOf(p, ch);
    dspmath::Curve freq{}, db{};
    ASSERT_TRUE(tuning::ComputeChannelCurve(p, ch, freq, db));
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].freq, tuning::kGeqFrequencies[i]);
      double sum = 0.0;
      // Neighbouring bands overlap, so a band's own gain differs from the level heard at its
      // centre. The sum over all bands is what has to meet the curve; the slack covers gains that
      // are stored in steps of 0.1 dB.
      for (const auto& b : bands) sum += eqfit::ProcessorBandDb({b.freq, b.eqGain, b.eqFactor}, bands[i].freq);
      EXPECT_NEAR(sum, eqfit::GraphicGainAt(list, bands[i].freq), 0.15) << bands[i].freq;
    }
    EXPECT_LT(r.maxErrorDb, 0.15);
    EXPECT_FLOAT_EQ(p.channels[ch].gain, -3.0f);
  }
}

// Export plays the processor's curve in another program; importing it gives the same bands.
TEST(FilterExport, ExportThenImportGivesTheSameChannel) {
  tuning::TuningProfile p;
  auto bands = tuning::BandsOf(p, 1);
  // The fields are gain, Q, frequency and enable. The frequencies rise because the import fills
  // the bands in that order; any other order here would come back with the bands in different
  // places.
  const tuning::EqBand set[] = {{-6.5f, 2.4f, 45, 1},
                                {3.0f, 0.7f, 180, 1},
                                {-12.0f, 5.1f, 630, 1},
                                {1.5f, 9.0f, 3150, 1},
                                {-2.0f, 0.5f, 12000, 1}};
  // Every band is first set to its default and switched off; the copy after the loop then puts the
  // five test bands in front. The other way round the loop would wipe them.
  for (size_t i = 0; i < bands.size(); ++i) {
    bands[i] = tuning::DefaultBand(static_cast<int>(i));
    bands[i].enable = 0;
  }
  std::copy(std::begin(set), std::end(set), bands.begin());
  // An import leaves bypass at 0, so the source needs the same value for the whole-channel
  // comparison to hold.
  p.channels[1].bypass = 0;
  p.channels[1].gain = -3.5f;
  struct Xo {
    int hpType, hpSlope, lpType, lpSlope;
  };
  // The pairs mix the filter types 1 to 3 with different slopes. In the last one the high-pass has
  // slope 0, which means it is off and the text has nothing to restore it from.
  for (const Xo& x : {Xo{1, 2, 2, 4}, Xo{3, 3, 1, 1}, Xo{2, 2, 3, 4}, Xo{1, 0, 2, 8}}) {
    p.channels[1].crossover.hp.SetFs(35);
    p.channels[1].crossover.hp.SetType(x.hpType);
    p.channels[1].crossover.hp.SetSlope(x.hpSlope);
    p.channels[1].crossover.lp.SetFs(16000);
    p.channels[1].crossover.lp.SetType(x.lpType);
    p.channels[1].crossover.lp.SetSlope(x.lpSlope);
    const std::string text = eqfit::ExportFilterList(p, 1);
    // Start from other bands and no crossover; a filter that is off keeps its other values.
    tuning::TuningProfile back = p;
    // With its bands reset to the defaults, back can match only if the import rewrites the five
    // bands and switches off the rest.
    for (int i = 0; i < tuning::kMaxBands; ++i) tuning::BandsOf(back, 1)[i] = tuning::DefaultBand(i);
    back.channels[1].crossover.hp.SetSlope(0);
    back.channels[1].crossover.lp.SetSlope(0);
    eqfit::ImportReport r;
    ASSERT_TRUE(eqfit::ImportFilterList(Read(text), 1, back, r)) << r.refusal << "\n" << text;
    // Covers the crossover, level and bypass in one comparison. For a high-pass that is off, the
    // frequency and type match because back began as a copy of p.
    EXPECT_EQ(back.channels[1], p.channels[1]) << text;
    const auto got = tuning::BandsOf(back, 1);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], bands[i]) << i << "\n" << text;
  }
}

}  // namespace

namespace {

// Shelves and all-pass lines are played by the bands the peaking filters leave free, fitted to
// them: the whole output then stays within 0.5 dB of the textbook filters (checked against the
// published formulas), the report tells the residual, and every band is one the processor takes.
TEST(FilterImport, ShelvesArePlayedByTheFreeBandsWithinHalfADecibel) {
  struct Case {
    const char* file;
    int ch;
    // The textbook filters whose summed decibels the output has to follow. An all-pass has a gain
    // of 0 dB at every frequency, so allpass.txt lists only its peaking filter.
    std::vector<oracle::Section> meant;
    int peaks;
  };
  const Case cases[] = {
      {"shelf.txt", 0, {oracle::Peaking(100, -3, 1.41), oracle::Shelf(true, 80, 4, oracle::QOfShelfSlope(4, 0.5))}, 1},
      {"shelf_sub.txt", 6, {oracle::Shelf(true, 60, 6, 0.7), oracle::Peaking(45, -4, 3)}, 1},
      {"high_shelves.txt",
       1,
       {oracle::Shelf(false, 6000, -4, 0.70710678), oracle::Shelf(false, 2000, 2, oracle::QOfShelfSlope(2, 1.0)),
        oracle::Peaking(3000, 2.5, 4)},
       1},
      {"allpass.txt", 2, {oracle::Peaking(200, -3, 2)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    tuning::TuningProfile p;
    eqfit::ImportReport r;
    ASSERT_TRUE(eqfit::ImportFilterList(Read(Fixture(c.file)), c.ch, p, r)) << r.refusal;
    const auto bands = tuning::BandsOf(p, c.ch);
    double worst = 0.0;
    for (double hz : eqfit::ComparisonFrequencies()) {
      // Both sums are in decibels, one over the textbook filters and one over the bands that are
      // switched on. A band that is off may still hold a gain, which must not count.
      double want = 0.0, got = 0.0;
      for (const oracle::Section& s : c.meant) want += oracle::Db(s, hz);
      for (const tuning::EqBand& b : bands)
        if (b.enable != 0) got += eqfit::ProcessorBandDb({b.freq, b.eqGain, b.eqFactor}, hz);
      worst = std::max(worst, std::fabs(got - want));
    }
    EXPECT_LE(worst, eqfit::kMaxApproximationDb);
    // The error in the report has to agree with the one measured here, so that the user is told
    // the true deviation.
    EXPECT_NEAR(r.maxErrorDb, worst, 0.02);
    for (const tuning::EqBand& b : bands) {
      EXPECT_GE(b.freq, tuning::kMinFrequency);
      EXPECT_LE(b.freq, tuning::kMaxFrequency);
      EXPECT_GE(b.eqGain, tuning::kMinBandGain);
      EXPECT_LE(b.eqGain, tuning::kMaxBandGain);
      // Tenths such as 0.1 have no exact float value, so the distance to the nearest tenth is
      // allowed a small slack.
      EXPECT_NEAR(b.eqGain * 10.0f, std::round(b.eqGain * 10.0f), 1e-3);
      EXPECT_NEAR(b.eqFactor * 10.0f, std::round(b.eqFactor * 10.0f), 1e-3);
    }
    // The peaking filters keep the first bands; the report names the line of every other one
    // with what played it and how far it stayed.
    EXPECT_EQ(bands[0].enable, 1);
    for (const eqfit::MappedFilter& m : r.mapped) {
      if (m.text.find(" PK ") != std::string::npos || m.line == 0) continue;
      EXPECT_LE(m.residualDb, eqfit::kMaxApproximationDb) << m.text;
      EXPECT_FALSE(m.target.empty()) << m.text;
    }
  }
}

TEST(FilterImport, AnAllPassLineTellsThatItsPhaseIsNotPlayed) {
  tuning::TuningProfile p;
  eqfit::ImportReport r;
  ASSERT_TRUE(eqfit::ImportFilterList(Read(Fixture("allpass.txt")), 2, p, r)) << r.refusal;
  const auto bands = tuning::BandsOf(p, 2);
  EXPECT_EQ(bands[0].freq, 200);
  // An all-pass changes phase and not level, so no band is spent on it. The note checked below is
  // how the user learns that this part is missing.
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].enable, 0) << i;
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("phase"), std::string::npos);
}

}  // namespace
