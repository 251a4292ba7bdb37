#pragma once

// Filter lists as room measurement programs export them and PC equalizers read them:
//
//   Preamp: -6.2 dB
//   Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41
//   Filter 2: ON PK Fc 1.250 Hz Gain +2,5 dB BW Oct 0.750
//   Filter 3: ON HP Fc 80 Hz
//   GraphicEQ: 20 -1.5; 25 -1.2; 31 0
//
// The filters are the textbook (cookbook) biquads at 48 kHz. Reading keeps them as written;
// BandConversion turns them into the processor's bands.

#include <string>
#include <string_view>
#include <vector>

namespace eqfit {

enum class FilterKind {
  kPeaking,    // PK, PEQ, Modal
  kLowShelf,   // LS, LSC (optional slope in dB)
  kHighShelf,  // HS, HSC
  kHighPass,   // HP (Q 0.707), HPQ, HP1 (first order)
  kLowPass,    // LP, LPQ, LP1
  kNotch,      // NO
  kAllPass,    // AP
  kBandPass,   // BP
};

inline constexpr double kButterworthQ = 0.70710678118654752;

struct ListedFilter {
  int line = 0;          // 1-based line number in the file
  std::string text;      // the line as read (UTF-8, trimmed)
  std::string typeName;  // as written, upper case: "PK", "HPQ", "LSC", ...
  FilterKind kind = FilterKind::kPeaking;
  int order = 2;  // high- and low-pass lines: 1 for HP1/LP1, else 2
  double freqHz = 0.0;
  double gainDb = 0.0;
  double q = kButterworthQ;
  bool hasQ = false;      // Q or BW given on the line
  double slopeDb = 0.0;   // shelf slope in dB per octave when given, else 0
};

// One GraphicEQ line: frequency/gain points, sorted by frequency.
struct GraphicCurve {
  int line = 0;
  std::vector<std::pair<double, double>> points;  // (Hz, dB)
};

// A line that was read but carries nothing to apply: a comment, a header, another program's
// command, a switched-off or empty filter.
struct SkippedLine {
  int line = 0;
  std::string text;
  std::string why;
};

struct FilterList {
  std::vector<ListedFilter> filters;
  double preampDb = 0.0;  // the sum of every Preamp line
  int preampLines = 0;
  std::vector<GraphicCurve> graphic;  // the curves add up, as in the equalizers that read them
  std::vector<SkippedLine> ignored;
};

struct ReadError {
  int line = 0;  // 0: the file as a whole
  std::string text;
  std::string message;
  // "line 7: cannot read the gain: Filter 3: ON PK Fc 100 Hz Gain x dB Q 2"
  std::string Describe() const;
};

// Reads a filter list from the file's bytes (UTF-8 with or without a byte-order mark, or
// Latin-1; CRLF, LF or CR line ends). A line that looks like a filter, a preamp or a graphic
// curve but cannot be read makes the whole read fail with that line in error.
bool ReadFilterList(std::string_view bytes, FilterList& list, ReadError& error);

// Gain of the list's graphic curves at hz: each interpolated linearly over log frequency and
// flat beyond its first and last points; the curves add up. 0 without curves.
double GraphicGainAt(const FilterList& list, double hz);

// Reads a number as people's machines write it: sign, decimal comma or point, thousands
// separated by spaces (or a point before three digits, when thousandsPoint is set: "8.000").
// The text holds the number only (surrounding spaces allowed).
bool ParseListNumber(std::string_view text, bool thousandsPoint, double& value);

// Q of a bandwidth given in octaves.
double QOfBandwidth(double octaves);

// Text of one filter line as the equalizers read it ("Filter 3: ON PK Fc 100 Hz Gain -3.0 dB
// Q 1.4100"); frequencies with up to two decimals, gains with one... or more when needed.
std::string FormatFilterLine(int number, const ListedFilter& filter);

}  // namespace eqfit
