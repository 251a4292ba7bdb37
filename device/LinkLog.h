#pragma once

// Debug-log helpers shared by the link, the commands and the reply parsers (device sources only).

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace device {

inline void LogTimeStamp() {
  if (!platform::DebugLogEnabled()) return;
  const platform::LocalTime t = platform::NowLocal();
  DebugLog(L"%d.%02d.%02d %02d:%d:%d:%d\n", t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

// Logs bytes as "fmt" each (for example "%02x "), in one line, prefixed and ended as given.
inline void LogBytes(const wchar_t* prefix, const uint8_t* bytes, size_t n, const wchar_t* suffix,
                     const wchar_t* fmt = L"%02x ") {
  if (!platform::DebugLogEnabled()) return;
  std::wstring line = prefix;
  wchar_t hex[16];
  for (size_t i = 0; i < n; ++i) {
    std::swprintf(hex, 16, fmt, bytes[i]);
    line += hex;
  }
  line += suffix;
  DebugLog(L"%ls", line.c_str());
}

}  // namespace device
