#pragma once

// Debug-log helpers shared by the link, the commands and the reply parsers (device sources only).

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "device/ReplyAssembler.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace device {

using platform::LogTimeStamp;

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

// Logs a report as "%02x " bytes like LogBytes, but shows the data bytes and checksum of any
// password frame (CMD_MCU, sub-command 0x0D) found in it as "** ": the device password and its
// remark are the owner's secrets and the log is a plain file that gets passed around.
inline void LogReportBytes(const wchar_t* prefix, const uint8_t* bytes, size_t n, const wchar_t* suffix) {
  if (!platform::DebugLogEnabled()) return;
  constexpr uint8_t kGroupMcu = 0x03;
  constexpr uint8_t kSubPassword = 0x0D;
  std::wstring line = prefix;
  wchar_t hex[8];
  size_t maskFrom = n, maskTo = 0;  // inclusive range, empty while maskFrom > maskTo
  for (size_t i = 0; i < n; ++i) {
    if (i + 5 < n && bytes[i] == 0xAA && bytes[i + 1] == 0x55 && bytes[i + 3] == kGroupMcu &&
        bytes[i + 4] == kSubPassword) {
      maskFrom = i + 6;
      maskTo = i + 3 + bytes[i + 2];
    }
    if (i >= maskFrom && i <= maskTo) {
      line += L"** ";
      continue;
    }
    std::swprintf(hex, 8, L"%02x ", bytes[i]);
    line += hex;
  }
  line += suffix;
  DebugLog(L"%ls", line.c_str());
}

// Logs the bytes of a received report like LogBytes, masking the data bytes and checksum of a
// password reply (CMD_MCU, sub-command 0x0D). Which bytes those are is decided by a copy of the
// assembler that will take the report, so a reply split over two reports is masked in both.
inline void LogReceivedBytes(const wchar_t* prefix, const uint8_t* bytes, size_t n, const wchar_t* suffix,
                             ReplyAssembler assembler) {
  if (!platform::DebugLogEnabled()) return;
  constexpr uint8_t kGroupMcu = 0x03;
  constexpr uint8_t kSubPassword = 0x0D;
  // States from here on hold the data bytes and then the checksum.
  constexpr int kFirstDataState = 6;
  std::wstring line = prefix;
  wchar_t hex[8];
  for (size_t i = 0; i < n; ++i) {
    const bool secret = assembler.State() >= kFirstDataState && assembler.Group() == kGroupMcu &&
                        assembler.Payload()[0] == kSubPassword;
    assembler.Feed(bytes[i]);
    if (secret) {
      line += L"** ";
      continue;
    }
    std::swprintf(hex, 8, L"%02x ", bytes[i]);
    line += hex;
  }
  line += suffix;
  DebugLog(L"%ls", line.c_str());
}

// Writes a line of any length: DebugLog cuts a single call at 1023 characters, so longer text is
// handed over in pieces that together make the whole line.
inline void LogLongLine(const std::wstring& line) {
  constexpr size_t kPiece = 1000;
  for (size_t at = 0; at < line.size(); at += kPiece) {
    const std::wstring piece = line.substr(at, kPiece);
    DebugLog(L"%ls", piece.c_str());
  }
}

}  // namespace device
