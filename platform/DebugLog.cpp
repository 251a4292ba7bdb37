#include "platform/DebugLog.h"

#include <locale.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <thread>

#include "platform/Clock.h"

namespace {

constexpr size_t kLineChars = 1024;

std::atomic<std::FILE*> gFile{nullptr};
// Where the console copy of every line goes; null for none.
std::atomic<std::FILE*> gConsole{stdout};
std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
// Writes since the last flush. Counted while the log is off too, where its value does not matter,
// so it is atomic to keep those uncounted callers from racing the writer.
std::atomic<int> gWrites{0};

// Per-writer buffers are only touched while gBusy is held.
wchar_t gWideLine[kLineChars];
char gNarrowLine[kLineChars];
char16_t gUtf16[kLineChars * 2];
char gUtf8[kLineChars * 4];

void Acquire() {
  while (gBusy.test_and_set(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Release() {
  gBusy.clear(std::memory_order_release);
}

void FlushEveryEleventh(std::FILE* file) {
  if (gWrites.load(std::memory_order_relaxed) > 10) {
    std::fflush(file);
    if (std::FILE* console = gConsole.load(std::memory_order_relaxed)) std::fflush(console);
    gWrites.store(0, std::memory_order_relaxed);
  }
  gWrites.fetch_add(1, std::memory_order_relaxed);
}

// wchar_t is UTF-32 here; the file wants UTF-16LE and the console UTF-8.
size_t ToUtf16(const wchar_t* text, size_t n, char16_t* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<char32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      out[k++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[k++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out[k++] = static_cast<char16_t>(c);
    }
  }
  return k;
}

size_t ToUtf8(const wchar_t* text, size_t n, char* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<char32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out[k++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[k++] = static_cast<char>(0xC0 | (c >> 6));
      out[k++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[k++] = static_cast<char>(0xE0 | (c >> 12));
      out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[k++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[k++] = static_cast<char>(0xF0 | (c >> 18));
      out[k++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[k++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return k;
}

}  // namespace

namespace {

// Takes the writer's turn and returns the log file, or null (and no turn) while the log is off.
std::FILE* BeginWrite() {
  if (gFile.load(std::memory_order_acquire) == nullptr) {
    gWrites.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  Acquire();
  // The file may have been switched while this caller waited for its turn.
  std::FILE* file = gFile.load(std::memory_order_acquire);
  if (file == nullptr) Release();
  return file;
}

void EndWrite(std::FILE* file) {
  FlushEveryEleventh(file);
  Release();
}

}  // namespace

namespace {

// Narrow text in a wide line (%s: paths, names) is UTF-8 on this system, whatever character type
// the program's locale has; under the C locale the library would stop at the first byte above
// 0x7F and drop the rest of the line. The log decodes it with a UTF-8 character type of its own,
// set for the formatting thread only.
locale_t Utf8Ctype() {
  static const locale_t utf8 = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
    }
    return static_cast<locale_t>(0);
  }();
  return utf8;
}

}  // namespace

int DebugLog(const wchar_t* format, ...) {
  std::FILE* file = BeginWrite();
  if (file == nullptr) return 0;
  va_list args;
  va_start(args, format);
  gWideLine[0] = L'\0';
  const locale_t utf8 = Utf8Ctype();
  const locale_t old = utf8 != static_cast<locale_t>(0) ? uselocale(utf8) : static_cast<locale_t>(0);
  // The C library leaves the cut text in the buffer and reports -1 when the line was too long.
  const int r = std::vswprintf(gWideLine, kLineChars, format, args);
  if (old != static_cast<locale_t>(0)) uselocale(old);
  va_end(args);
  gWideLine[kLineChars - 1] = L'\0';
  size_t n = r >= 0 ? static_cast<size_t>(r) : std::wcslen(gWideLine);
  // An argument that is not text in any encoding also stops the formatting: mark the gap and keep
  // the line's end, so that the next line does not run on from this one.
  if (r < 0 && n + 2 < kLineChars) {
    const size_t formatLength = std::wcslen(format);
    if (formatLength > 0 && format[formatLength - 1] == L'\n') {
      gWideLine[n++] = L'\uFFFD';
      gWideLine[n++] = L'\n';
      gWideLine[n] = L'\0';
    }
  }
  const size_t units = ToUtf16(gWideLine, n, gUtf16);
  // UTF-16LE on disk whatever the host's byte order.
  unsigned char le[kLineChars * 4];
  for (size_t i = 0; i < units; ++i) {
    le[2 * i] = static_cast<unsigned char>(gUtf16[i] & 0xFF);
    le[2 * i + 1] = static_cast<unsigned char>(gUtf16[i] >> 8);
  }
  std::fwrite(le, 1, units * 2, file);
  if (std::FILE* console = gConsole.load(std::memory_order_relaxed)) {
    const size_t bytes = ToUtf8(gWideLine, n, gUtf8);
    std::fwrite(gUtf8, 1, bytes, console);
  }
  EndWrite(file);
  return static_cast<int>(n);
}

int DebugLogA(const char* format, ...) {
  std::FILE* file = BeginWrite();
  if (file == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int r = std::vsnprintf(gNarrowLine, kLineChars, format, args);
  va_end(args);
  const size_t n = r < 0 ? 0 : std::min(static_cast<size_t>(r), kLineChars - 1);
  std::fwrite(gNarrowLine, 1, n, file);
  if (std::FILE* console = gConsole.load(std::memory_order_relaxed)) std::fwrite(gNarrowLine, 1, n, console);
  EndWrite(file);
  return static_cast<int>(n);
}

namespace platform {

bool StartDebugLog(const std::string& logPath) {
  std::FILE* file = std::fopen(logPath.c_str(), "wb");
  if (file == nullptr) return false;
  Acquire();
  gWrites.store(0, std::memory_order_relaxed);
  std::FILE* old = gFile.exchange(file, std::memory_order_acq_rel);
  Release();
  if (old != nullptr) std::fclose(old);
  return true;
}

bool StartDebugLogIfMarked(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path base = dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(dir);
  if (!std::filesystem::exists(base / "savelog.ini", ec)) return false;
  return StartDebugLog((base / "save.log").string());
}

void SetDebugLogConsole(std::FILE* console) {
  gConsole.store(console, std::memory_order_relaxed);
}

void LogTimeStamp() {
  if (!DebugLogEnabled()) return;
  const LocalTime t = NowLocal();
  DebugLog(L"%d.%02d.%02d %02d:%d:%d:%d\n", t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

bool DebugLogEnabled() {
  return gFile.load(std::memory_order_relaxed) != nullptr;
}

void StopDebugLogForTests() {
  Acquire();
  std::FILE* old = gFile.exchange(nullptr, std::memory_order_acq_rel);
  Release();
  if (old != nullptr) std::fclose(old);
}

}  // namespace platform
