// Feeds arbitrary bytes to the filter-list reader and, when they read as a list, maps the list
// onto an output and exports that output again: every value the text carries reaches the band
// conversion and the crossover matching, whose indices and ranges must hold.
#include <cstdint>
#include <string_view>

#include "eqfit/FilterImport.h"
#include "eqfit/FilterList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  eqfit::FilterList list;
  eqfit::ReadError error;
  if (!eqfit::ReadFilterList(bytes, list, error)) return 0;
  (void)eqfit::GraphicGainAt(list, 1000.0);
  // A copy of one default profile: constructing one per input costs more than the copy.
  static const tuning::TuningProfile fresh;
  tuning::TuningProfile profile = fresh;
  // The first byte picks the output, so 31- and 11-band outputs are both reached.
  const int ch = size > 0 ? data[0] % tuning::kChannelCount : 0;
  eqfit::ImportReport report;
  if (eqfit::ImportFilterList(list, ch, profile, report)) (void)eqfit::ExportFilterList(profile, ch);
  return 0;
}
