// Feeds arbitrary bytes to the measurement and target reader, and reads the response it gives
// back at a few frequencies.
#include <cstdint>
#include <string_view>

#include "eqfit/Measurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eqfit::Response r;
  eqfit::ReadError error;
  if (!eqfit::ReadResponse(std::string_view(reinterpret_cast<const char*>(data), size), r, error)) return 0;
  for (double hz : {1.0, 20.0, 1000.0, 20000.0, 1e9}) (void)eqfit::ResponseAt(r, hz);
  return 0;
}
