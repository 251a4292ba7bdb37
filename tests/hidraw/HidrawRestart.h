#pragma once

// The hidraw tests run with the wire shim and umockdev's preload library in front of everything
// else. Started without them, the program starts itself again with them, once; the test bed says
// why it cannot work when that did not take.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline void RestartWithHidrawBed(char** argv) {
  if (std::getenv("TAVRIN_HIDRAW_WIRES") != nullptr || std::getenv("TAVRIN_HIDRAW_NO_RESTART") != nullptr) return;
  std::string preload = TAVRIN_HIDRAW_SHIM ":libumockdev-preload.so.0";
  if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') preload += std::string(":") + old;
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  // The preloaded libraries come before the sanitizer's runtime, which it takes for a mistake.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0')
    asan = std::string(old) + ":" + asan;
  ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
  // Set here, replaced by each test bed with a folder of its own.
  ::setenv("TAVRIN_HIDRAW_WIRES", "/nonexistent", 1);
  // Once only: a second start without the libraries runs as it is and skips.
  ::setenv("TAVRIN_HIDRAW_NO_RESTART", "1", 1);
  ::execv("/proc/self/exe", argv);
}

}  // namespace testsupport
