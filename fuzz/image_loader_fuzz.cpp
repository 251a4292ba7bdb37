// Feeds arbitrary bytes to the firmware image loaders as files on disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "firmware/UpgradeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tavrin-fuzz-image-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  firmware::FirmwareImage mcu, dsp;
  firmware::LoadMcuImage(path, 0x35, mcu);
  firmware::LoadDspImage(path, 0x35, dsp);
  firmware::LoadMergedFile(path, 0x35, mcu, dsp);
  return 0;
}
