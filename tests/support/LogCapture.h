#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/DebugLog.h"

// Switches the debug log on into a temporary file for the life of the object and reads back
// what was written (the file holds UTF-16LE; the text here is decoded to UTF-8/ASCII).
class LogCapture {
 public:
  LogCapture() {
    mPath = std::filesystem::temp_directory_path() / ("tavrin-log-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log");
    platform::StartDebugLog(mPath.string());
  }
  ~LogCapture() {
    platform::StopDebugLogForTests();
    std::error_code ec;
    std::filesystem::remove(mPath, ec);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged so far, as text (wide lines decoded from UTF-16LE, ASCII only).
  std::string Text() {
    std::fflush(nullptr);
    std::ifstream in(mPath, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      const unsigned unit = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
      text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
  }
  // The file as written: narrow lines are stored as their bytes.
  std::string Bytes() {
    std::fflush(nullptr);
    std::ifstream in(mPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const std::filesystem::path& Path() const { return mPath; }

 private:
  std::filesystem::path mPath;
};
