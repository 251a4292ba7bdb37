/*
 * Checks the reader that turns filter-list text into filters, preamp, graphic curves and ignored
 * lines, without mapping anything to a processor's bands. Number parsing is tested by itself
 * first, then whole files and short inline texts go through ReadFilterList. A successful read is
 * judged by the list's fields, a failed one by the line number and message in ReadError.
 * GraphicGainAt is then applied to lists that were read, so the curve tests depend on the reader
 * too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "eqfit/FilterList.h"

namespace {

// Binary mode hands the reader the file's own bytes, including CRLF, a byte-order mark and Latin-1
// characters, which these tests are about. A file that cannot be opened gives an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(TAVRIN_EQFIT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// For texts that must be readable. A failure is reported with the reader's own description, but
// the test goes on with whatever the list holds, so callers assert the size before indexing.
eqfit::FilterList Read(const std::string& text) {
  eqfit::FilterList list;
  eqfit::ReadError e;
  EXPECT_TRUE(eqfit::ReadFilterList(text, list, e)) << e.Describe();
  return list;
}

TEST(FilterListNumbers, ReadsNumbersAsPeopleWriteThem) {
  struct Case {
    const char* text;
    bool frequency;
    double value;
  };
  // The flag settles the ambiguous case: "8.000" is 8000 as a frequency but 8.0 otherwise. "20.5"
  // stays 20.5 even as a frequency, since one digit is no thousands group. When both marks occur,
  // the last is the decimal one, so "1.250,5" and "1,250.5" are both 1250.5.
  const Case cases[] = {
      {"63,8", false, 63.8},   {"+2.50", false, 2.5},     {"-0,75", false, -0.75}, {"8.000", true, 8000},
      {"8.000", false, 8.0},   {"1 250,5", true, 1250.5}, {"12 500", true, 12500}, {"1.250,5", true, 1250.5},
      {"1,250.5", true, 1250.5}, {"20.5", true, 20.5},    {"- 3", false, -3},      {"1.000.000", true, 1000000},
  };
  for (const Case& c : cases) {
    double v = 0.0;
    ASSERT_TRUE(eqfit::ParseListNumber(c.text, c.frequency, v)) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // Groups must have three digits, which rules out "12 50" and "1 2345". The forms "inf", "nan",
  // "1e5" and "0x10" are accepted by the standard library's strtod, so passing text straight to it
  // would fail here.
  for (const char* bad : {"", "1k", "1,2,3", "12 50", "1 2345", "--1", ".", "inf", "nan", "1e5", "0x10", "1.2.3"}) {
    double v = 0.0;
    EXPECT_FALSE(eqfit::ParseListNumber(bad, false, v)) << bad;
  }
}

// A measurement program's export, Latin-1 with a no-break space, decimal commas, CRLF, a dot
// before thousands, ON/OFF/None and no final newline.
TEST(FilterListReader, ReadsAMeasurementExport) {
  const eqfit::FilterList list = Read(Fixture("commas_latin1.txt"));
  ASSERT_EQ(list.filters.size(), 4u);
  EXPECT_DOUBLE_EQ(list.filters[0].freqHz, 63.8);
  EXPECT_DOUBLE_EQ(list.filters[0].gainDb, -6.5);
  EXPECT_DOUBLE_EQ(list.filters[0].q, 4.0);
  EXPECT_DOUBLE_EQ(list.filters[1].gainDb, 2.5);
  EXPECT_DOUBLE_EQ(list.filters[2].freqHz, 1250.0);
  EXPECT_EQ(list.filters[2].line, 14);
  EXPECT_DOUBLE_EQ(list.filters[3].freqHz, 8000.0);
  // The stored text keeps the line's spacing and decimal commas, although its "8.000" was read as
  // 8000.
  EXPECT_EQ(list.filters[3].text, "Filter  6: ON  PK       Fc 8.000 Hz  Gain  -2,0 dB  Q  1,000");
  // Header lines, the empty filter and the switched-off one are told, not applied.
  auto why = [&](int line) {
    for (const auto& s : list.ignored)
      if (s.line == line) return s.why;
    return std::string("(not ignored)");
  };
  EXPECT_EQ(why(1), "not a filter");
  EXPECT_EQ(why(12), "no filter");
  EXPECT_EQ(why(13), "switched off");
}

// A PC equalizer's file: byte-order mark, bandwidth in octaves, tabs and a UTF-8 no-break
// space, preamps that add up, and other commands read past (an Include never followed).
TEST(FilterListReader, ReadsAnEqualizerConfiguration) {
  const eqfit::FilterList list = Read(Fixture("equalizer_bw_preamp.txt"));
  EXPECT_DOUBLE_EQ(list.preampDb, -7.0);
  EXPECT_EQ(list.preampLines, 2);
  ASSERT_EQ(list.filters.size(), 3u);
  // BW 0.75 octave: Q = sqrt(2^0.75) / (2^0.75 - 1)
  EXPECT_NEAR(list.filters[0].q, 1.0 / (2.0 * std::sinh(std::log(2.0) / 2.0 * 0.75)), 1e-12);
  EXPECT_EQ(list.filters[1].typeName, "MODAL");
  EXPECT_DOUBLE_EQ(list.filters[1].freqHz, 2500.0);
  EXPECT_EQ(list.filters[2].kind, eqfit::FilterKind::kHighPass);
  // A missing Q is flagged, so it can be told from one that was given.
  EXPECT_FALSE(list.filters[2].hasQ);
  int commands = 0;
  for (const auto& s : list.ignored) {
    // The reason expected for an Include lacks this word, so it is not among the five.
    if (s.why.find("command") != std::string::npos) ++commands;
    if (s.text.rfind("Include", 0) == 0) {
      EXPECT_EQ(s.why, "another file, not followed");
    }
  }
  EXPECT_EQ(commands, 5);  // Device, Channel, Delay, Copy, Eval
}

TEST(FilterListReader, FilterTypesAndShelfSlopes) {
  // Covers units with and without a space ("6dB", "12 dB", "40Hz"), a slope written between type
  // and frequency, and an order taken from the type's name, LP1.
  const eqfit::FilterList list = Read(
      "Filter 1: ON LS 6dB Fc 80 Hz Gain 4.0 dB\n"
      "Filter 2: ON HSC 12 dB Fc 8000 Hz Gain -2 dB\n"
      "Filter 3: ON LP1 Fc 5000 Hz\n"
      "Filter 4: ON NO Fc 50 Hz Q 30\n"
      "Filter 5: ON HPQ Fc 40Hz Q 0.5\n");
  ASSERT_EQ(list.filters.size(), 5u);
  EXPECT_EQ(list.filters[0].kind, eqfit::FilterKind::kLowShelf);
  EXPECT_DOUBLE_EQ(list.filters[0].slopeDb, 6.0);
  EXPECT_EQ(list.filters[1].kind, eqfit::FilterKind::kHighShelf);
  EXPECT_DOUBLE_EQ(list.filters[1].slopeDb, 12.0);
  EXPECT_EQ(list.filters[2].order, 1);
  EXPECT_EQ(list.filters[3].kind, eqfit::FilterKind::kNotch);
  EXPECT_DOUBLE_EQ(list.filters[4].freqHz, 40.0);
  EXPECT_DOUBLE_EQ(list.filters[4].q, 0.5);
}

// A line that looks like a filter but cannot be read fails the file, naming the line.
TEST(FilterListReader, UnreadableLinesNameTheLine) {
  struct Case {
    std::string text;
    // Counted from 1; 0 means the fault belongs to the file as a whole and not to a line.
    int line;
    const char* message;
  };
  const Case cases[] = {
      {Fixture("unreadable.txt"), 2, "cannot read the frequency"},
      {"Filter 1: ON XYZ Fc 100 Hz\n", 1, "unknown filter type 'XYZ'"},
      {"# x\nFilter 1: ON PK Fc 100 Hz Q 2\n", 2, "no gain"},
      {"Filter 1: ON PK Fc 100 Hz Gain -3 dB\n", 1, "no Q or bandwidth"},
      {"Filter 1: ON PK Gain -3 dB Q 1\n", 1, "no frequency (Fc)"},
      {"Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 1 Foo 2\n", 1, "unexpected 'Foo'"},
      {"Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 0\n", 1, "cannot read the Q"},
      {"Preamp: loud\n", 1, "cannot read the preamp"},
      {"GraphicEQ: 20 -1; 25\n", 1, "cannot read the graphic curve point '25'"},
      {"\n\n   \n", 0, "the file is empty"},
  };
  for (const Case& c : cases) {
    eqfit::FilterList list;
    eqfit::ReadError e;
    EXPECT_FALSE(eqfit::ReadFilterList(c.text, list, e)) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
  }
  // Describe joins line number, message and the offending line, in that order.
  eqfit::FilterList list;
  eqfit::ReadError e;
  ASSERT_FALSE(eqfit::ReadFilterList(Fixture("unreadable.txt"), list, e));
  EXPECT_EQ(e.Describe(), "line 2: cannot read the frequency: Filter 2: ON PK Fc 1k Hz Gain -3.0 dB Q 1.41");
}

TEST(FilterListReader, GraphicCurveInterpolatesOnLogFrequencyAndIsFlatOutside) {
  const eqfit::FilterList list = Read(Fixture("graphic.txt"));
  ASSERT_EQ(list.graphic.size(), 1u);
  // Below the first point and above the last, the curve holds the end point's gain.
  EXPECT_DOUBLE_EQ(eqfit::GraphicGainAt(list, 10.0), -1.5);
  EXPECT_DOUBLE_EQ(eqfit::GraphicGainAt(list, 22000.0), 1.0);
  EXPECT_DOUBLE_EQ(eqfit::GraphicGainAt(list, 63.0), 2.0);
  // 500 Hz is halfway between 250 and 1000 Hz on a log axis.
  EXPECT_NEAR(eqfit::GraphicGainAt(list, 500.0), -1.5, 1e-12);
  // Two curves add up; points out of order are sorted.
  const eqfit::FilterList two = Read("GraphicEQ: 100 2; 10 0\nGraphicEQ: 10 1; 100 1\n");
  // The root of 1000, about 31.6 Hz, is midway between 10 and 100 Hz on a log axis. The first
  // curve gives 1 dB there, halfway from 0 to 2, and the flat second one adds 1 dB.
  EXPECT_NEAR(eqfit::GraphicGainAt(two, std::sqrt(1000.0)), 2.0, 1e-12);
}

}  // namespace
