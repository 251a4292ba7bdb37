#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Scene names travel to and from the processor as text in its own code page (CP936, a superset
// of ASCII), while the tool keeps them as UTF-16.
namespace platform {

// Converts CP936 bytes up to the first zero byte (or the end) to UTF-16. Bytes that do not form
// a character become U+FFFD, so a damaged name still shows something and never stops the caller.
std::u16string Cp936ToUtf16(std::string_view bytes);

// Converts UTF-16 to CP936, keeping only whole characters within maxBytes: a character that
// would not fit entirely is left out with everything after it, so the result never ends in
// half a double-byte character. Characters CP936 cannot express become '?'.
std::string Utf16ToCp936(std::u16string_view text, size_t maxBytes = SIZE_MAX);

}  // namespace platform
