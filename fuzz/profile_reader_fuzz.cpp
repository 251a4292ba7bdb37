// Feeds arbitrary bytes to both profile readers as a file on disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "profiles/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tavrin-fuzz-profile-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  profiles::ProfileFile file(0, nullptr);
  tuning::TuningProfile profile;
  file.ReadSceneFile(path, profile);
  auto set = std::make_unique<tuning::SceneSet>();
  file.ReadWholeFile(path, *set);
  return 0;
}
