// Feeds arbitrary bytes to both profile readers: the same reading the file readers do once a file
// is read.
//
// Parsing the document is most of the cost of an input, so each input goes to the reader it can
// get furthest in: one that names "sceneName" to the whole-device reader (without that key it
// fails there before anything else is read), every other one to the scene reader. Keys are
// looked for without regard to case, as the readers look them up.
#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "profiles/ProfileFile.h"

namespace {

#if defined(__clang__)
#define TAVRIN_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define TAVRIN_NO_COVERAGE
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_FUZZ_ASAN 1
#endif
#endif

// key in lower case, matched against text with each byte's 0x20 bit set (ASCII letters in
// either case). Horspool's search: most bytes of the document are skipped. Kept out of the
// coverage: the fuzzer would otherwise spend its time on the harness's own search loop.
TAVRIN_NO_COVERAGE bool Mentions(std::string_view text, std::string_view key) {
  const size_t m = key.size();
  if (m == 0 || text.size() < m) return false;
  std::array<size_t, 256> shift;
  shift.fill(m);
  for (size_t k = 0; k + 1 < m; ++k) shift[static_cast<unsigned char>(key[k])] = m - 1 - k;
  const auto fold = [](char c) { return static_cast<unsigned char>(static_cast<unsigned char>(c) | 0x20); };
  for (size_t i = 0; i + m <= text.size();) {
    const unsigned char last = fold(text[i + m - 1]);
    if (last == static_cast<unsigned char>(key[m - 1])) {
      size_t k = 0;
      while (k + 1 < m && fold(text[i + k]) == static_cast<unsigned char>(key[k])) ++k;
      if (k + 1 == m) return true;
    }
    i += shift[last];
  }
  return false;
}

#ifndef TAVRIN_FUZZ_ASAN
// The parser's nodes and strings come from one block that is emptied after each input: a
// profile document is thousands of small allocations, which otherwise take a third of an
// input's time. Builds with AddressSanitizer keep the heap, so that a node used after the
// document is gone is still caught there. Kept out of the coverage, as the search above.
class Arena {
 public:
  TAVRIN_NO_COVERAGE static void* Allocate(size_t size) {
    Arena& a = Get();
    // Blocks from operator new are 16-byte aligned, and so is every piece cut from them.
    const size_t need = (size + 15) & ~size_t{15};
    if (need <= a.block_.size() - a.used_) {
      void* p = a.block_.data() + a.used_;
      a.used_ += need;
      return p;
    }
    void* p = std::malloc(size);
    if (p != nullptr) a.spilled_.push_back(p);
    return p;
  }
  TAVRIN_NO_COVERAGE static void Free(void* p) {
    Arena& a = Get();
    const auto* b = static_cast<const unsigned char*>(p);
    if (b >= a.block_.data() && b < a.block_.data() + a.block_.size()) return;
    auto it = std::find(a.spilled_.begin(), a.spilled_.end(), p);
    if (it != a.spilled_.end()) a.spilled_.erase(it);
    std::free(p);
  }
  TAVRIN_NO_COVERAGE static void Reset() {
    Arena& a = Get();
    for (void* p : a.spilled_) std::free(p);
    a.spilled_.clear();
    a.used_ = 0;
  }

 private:
  TAVRIN_NO_COVERAGE static Arena& Get() {
    static Arena arena;
    return arena;
  }
  std::vector<unsigned char> block_ = std::vector<unsigned char>(size_t{16} << 20);
  size_t used_ = 0;
  std::vector<void*> spilled_;
};
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifndef TAVRIN_FUZZ_ASAN
  static const bool hooked = [] {
    cJSON_Hooks hooks{&Arena::Allocate, &Arena::Free};
    cJSON_InitHooks(&hooks);
    return true;
  }();
  (void)hooked;
#endif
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
#ifndef TAVRIN_FUZZ_ASAN
  Arena::Reset();
#endif
  return 0;
}
