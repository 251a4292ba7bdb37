#pragma once

// Frequency responses from measurement programs: the text export ("* Freq(Hz) SPL(dB)
// Phase(degrees)" header lines, then "f spl phase" rows), FRD files ("f spl [phase]" with "*",
// "#" or '"' comments) and CSV with a header ("frequency,raw,..." or "freq,spl": the named
// raw/spl column, else the first two numeric columns). Targets come in the same formats.

#include <string>
#include <string_view>
#include <vector>

#include "eqfit/FilterList.h"

namespace eqfit {

// Points sorted by frequency, one per frequency (duplicates averaged).
struct Response {
  std::vector<double> hz;
  std::vector<double> db;
  bool Empty() const { return hz.empty(); }
};

// Reads a measurement or target file. Decimal commas, tabs, semicolons, unsorted rows and
// duplicate frequencies are taken as they come; fewer than two usable points, or none between
// 20 Hz and 20 kHz, fail with a message.
bool ReadResponse(std::string_view bytes, Response& response, ReadError& error);

// The response at hz: linear over log frequency between points, flat beyond the first and last.
double ResponseAt(const Response& response, double hz);

}  // namespace eqfit
