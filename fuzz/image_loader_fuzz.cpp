// Feeds arbitrary bytes to the three firmware image loaders: the same checks the file loaders
// run once a file is read.
#include <cstdint>
#include <string_view>

#include "firmware/UpgradeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  firmware::FirmwareImage mcu, dsp;
  firmware::LoadMcuImageBytes(bytes, 0x35, mcu);
  firmware::LoadDspImageBytes(bytes, 0x35, dsp);
  firmware::LoadMergedBytes(bytes, 0x35, mcu, dsp);
  return 0;
}
