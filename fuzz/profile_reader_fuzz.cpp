// Feeds arbitrary bytes to both profile readers: the same reading the file readers do once a file
// is read.
//
// Parsing the document is most of the cost of an input, so each input goes to the reader it can
// get furthest in: one that names "sceneName" to the whole-device reader (without that key it
// fails there before anything else is read), every other one to the scene reader. Keys are
// looked for without regard to case, as the readers look them up.
#include <cstdint>
#include <memory>
#include <string_view>

#include "profiles/ProfileFile.h"

namespace {

#if defined(__clang__)
#define TAVRIN_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TAVRIN_NO_COVERAGE
#endif

// key in lower case. Kept out of the coverage: the fuzzer would otherwise spend its time on the
// harness's own search loop.
TAVRIN_NO_COVERAGE bool Mentions(std::string_view text, std::string_view key) {
  if (key.empty() || text.size() < key.size()) return false;
  for (size_t i = 0; i + key.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < key.size() && (static_cast<unsigned char>(text[i + k]) | 0x20) == static_cast<unsigned char>(key[k]))
      ++k;
    if (k == key.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The targets live across inputs: a load replaces them only when the whole document passed, and
  // nothing a reader checks depends on what they held before.
  static auto* set = new tuning::SceneSet;
  static tuning::TuningProfile profile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  profiles::ProfileFile file(0, nullptr);
  if (Mentions(text, "scenename")) {
    file.ReadWholeText(text, *set);
  } else {
    file.ReadSceneText(text, profile);
  }
  return 0;
}
