#pragma once

// Reading frames back in tests: the reports a host wrote, and the reply frames in a byte stream.
// Built on the shared frame layout only, so a fault in the link's own assembler cannot hide here.

#include <cstdint>
#include <vector>

#include "device/CommandFrame.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// One frame: group, sub-command, op type and data bytes.
struct Frame {
  uint8_t group = 0, sub = 0, op = 0;
  Bytes data;
  bool operator==(const Frame&) const = default;
};

// The frame of a written 65-byte output report (report id first); an empty frame when the
// report holds none.
inline Frame DecodeWritten(const uint8_t* r, size_t n) {
  if (n < 8 || r[1] != device::FRAME_HEAD1 || r[2] != device::FRAME_HEAD2) return {};
  const size_t len = r[3];
  if (len < 3 || 4 + len > n) return {};
  return {r[4], r[5], r[6], Bytes(r + 7, r + 4 + len)};
}
inline Frame DecodeWritten(const Bytes& r) {
  return DecodeWritten(r.data(), r.size());
}
// The data bytes of a written report.
inline Bytes DataOf(const Bytes& r) {
  return DecodeWritten(r).data;
}

// Every whole frame with a good checksum in a byte stream (input reports joined), in order.
inline std::vector<Frame> ParseFrames(const Bytes& s) {
  std::vector<Frame> out;
  for (size_t i = 0; i + 7 <= s.size(); ++i) {
    if (s[i] != device::FRAME_HEAD1 || s[i + 1] != device::FRAME_HEAD2) continue;
    const size_t l = s[i + 2];
    if (l < 3 || i + l + 4 > s.size()) continue;
    if (device::FrameChecksum(&s[i + 2], l + 1) != s[i + l + 3]) continue;
    out.push_back({s[i + 3], s[i + 4], s[i + 5], Bytes(s.begin() + i + 6, s.begin() + i + l + 3)});
    i += l + 3;
  }
  return out;
}

}  // namespace testsupport
