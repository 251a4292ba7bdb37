// Scene names in both directions: CP936 bytes as the processor sends them, and UTF-16 text as a
// whole-device file carries it, on its way to the processor.
//
// Input layout: byte 0 picks the direction (bit 0) and, for the way to the processor, the byte
// limit; the rest is CP936 bytes or UTF-16LE code units.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "flows/ReplyApplier.h"

namespace {

// What goes to the processor must come back as whole characters: a CP936 text that reads back
// with a replacement character was cut in the middle of one or holds bytes that are no character.
void CheckReadsBackWhole(const std::string& cp936) {
  for (char16_t u : platform::Cp936ToUtf16(cp936)) {
    if (u == u'\uFFFD') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  if ((control & 1) == 0) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = platform::Cp936ToUtf16(bytes);
    if (text.size() > bytes.size()) std::abort();
    const tuning::SceneName name = tuning::SceneNameFromDevice(bytes.data(), bytes.size());
    // A name read from the processor is sent back as it is when a scene is stored again.
    const auto back = tuning::SceneNameToDevice(name);
    CheckReadsBackWhole(std::string(reinterpret_cast<const char*>(back.data()), back.size()));
    return 0;
  }
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const size_t limit = control >> 1;
  const std::string cp936 = platform::Utf16ToCp936(text, limit);
  if (cp936.size() > limit) std::abort();
  CheckReadsBackWhole(cp936);

  tuning::SceneName name{};
  tuning::SetSceneName(name, text);
  const auto bytes = tuning::SceneNameToDevice(name);
  CheckReadsBackWhole(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return 0;
}
