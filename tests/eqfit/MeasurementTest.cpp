/*
 * Checks how measurement text in several layouts becomes a Response of frequencies and levels, and
 * how that Response is read between its points. Fixture loads whole files for the format test,
 * while the other tests pass short strings. ReadResponse either fills the Response or returns
 * false with a message and leaves it empty. ResponseAt then works on the points that were read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "eqfit/Measurement.h"

namespace {

// Binary mode keeps the CRLF endings and other bytes as they are in the file, since coping with
// them is part of what is tested.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(TAVRIN_EQFIT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Point {
  double hz, db;
};

TEST(MeasurementReader, ReadsEachFormat) {
  struct Case {
    const char* file;
    std::vector<Point> points;
  };
  const Case cases[] = {
      // The text export: '*' header lines, three columns, CRLF.
      {"measurement_text.txt", {{20, 78.5}, {50, 82.0}, {100, 85.0}, {1000, 80.0}, {10000, 77.0}, {20000, 70.0}}},
      // FRD: a quoted note, '#' and '*' comments, tabs, decimal commas.
      {"measurement_frd.frd", {{10, 90.5}, {100, 88.0}, {1000, 84.5}}},
      // CSV with a header: the "raw" column, not the first after the frequency by accident.
      {"measurement_csv.csv", {{20, 1.5}, {200, 0.5}, {2000, -2.0}, {20000, -6.0}}},
      // Semicolons with decimal commas, unsorted, a duplicate frequency averaged.
      {"measurement_semicolon.csv", {{20, 3.0}, {100, 0.25}, {1000, -2.0}}},
  };
  for (const Case& c : cases) {
    eqfit::Response r;
    eqfit::ReadError e;
    ASSERT_TRUE(eqfit::ReadResponse(Fixture(c.file), r, e)) << c.file << ": " << e.Describe();
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(r.hz.size(), c.points.size()) << c.file;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_DOUBLE_EQ(r.hz[i], c.points[i].hz) << c.file << " " << i;
      EXPECT_DOUBLE_EQ(r.db[i], c.points[i].db) << c.file << " " << i;
    }
  }
}

TEST(MeasurementReader, NamedColumnsAndCommaRows) {
  // One Response serves all three reads, so each read has to replace the earlier points. If the
  // second one appended, db[0] would still be 1 and not 80.5.
  eqfit::Response r;
  eqfit::ReadError e;
  ASSERT_TRUE(eqfit::ReadResponse("freq,phase,spl\n20,5,1\n200,6,2\n", r, e)) << e.Describe();
  // The value comes from the spl column; taking the column next to the frequency would give 6.
  EXPECT_DOUBLE_EQ(r.db[1], 2.0);
  // Here the comma separates two columns, and is not a decimal comma.
  ASSERT_TRUE(eqfit::ReadResponse("20, 80.5\n200, 81.5\n", r, e)) << e.Describe();
  EXPECT_DOUBLE_EQ(r.db[0], 80.5);
  ASSERT_TRUE(eqfit::ReadResponse("2.0e+01 1\n2.0e+02 2\n", r, e)) << e.Describe();
  EXPECT_DOUBLE_EQ(r.hz[1], 200.0);
}

TEST(MeasurementReader, TooLittleToUseIsAnError) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A usable point needs a frequency above zero: of -5, 0 and 100 Hz only the last counts, which
  // is one too few. Points at 1, 5 and 10 Hz are usable but all lie below 20 Hz, hence the other
  // message.
  const Case cases[] = {
      {"", "fewer than two usable points (frequency and level)"},
      {"* only a header\n100 80\n", "fewer than two usable points (frequency and level)"},
      {"1 80\n5 81\n10 82\n", "no frequencies between 20 Hz and 20 kHz"},
      {"30000 1\n40000 2\n", "no frequencies between 20 Hz and 20 kHz"},
      {"-5 80\n0 80\n100 1\n", "fewer than two usable points (frequency and level)"},
  };
  for (const Case& c : cases) {
    eqfit::Response r;
    eqfit::ReadError e;
    EXPECT_FALSE(eqfit::ReadResponse(c.text, r, e)) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_TRUE(r.Empty());
  }
}

TEST(MeasurementReader, InterpolatesOnLogFrequencyAndIsFlatOutside) {
  eqfit::Response r;
  eqfit::ReadError e;
  ASSERT_TRUE(eqfit::ReadResponse("100 0\n10000 10\n", r, e));
  EXPECT_DOUBLE_EQ(eqfit::ResponseAt(r, 20), 0.0);
  EXPECT_DOUBLE_EQ(eqfit::ResponseAt(r, 20000), 10.0);
  // 1000 Hz is halfway between 100 and 10000 Hz on a log axis, which gives 5 dB. Interpolating on
  // plain frequency would give about 0.9 dB.
  EXPECT_NEAR(eqfit::ResponseAt(r, 1000), 5.0, 1e-12);
}

}  // namespace
