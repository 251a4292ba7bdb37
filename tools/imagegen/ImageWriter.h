#pragma once

// Makes firmware image files for tests and for trying the update against the virtual processor.
// Written from the file layout alone (no code shared with the loaders), so that a mistake on one
// side is not mirrored on the other.

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace imagegen {

struct ImageLayout {
  uint8_t type = 1;  // 1 MCU or boot loader, 2 DSP
  uint8_t model = 0x35;
  std::array<uint8_t, 4> head{0x11, 0x22, 0x33, 0x44};
  std::vector<uint8_t> payload;
  std::array<uint8_t, 4> trailer{0x01, 0x02, 0x03, 0x04};
  int32_t checksumDelta = 0;  // non-zero makes a deliberately wrong checksum
};

// A payload of n bytes that differs from block to block, so misplaced blocks are noticed.
inline std::vector<uint8_t> PatternPayload(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> p(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    p[i] = static_cast<uint8_t>(x >> 16);
  }
  return p;
}

// type, model, HEAD[4], payload, trailer[4], then the 32-bit sum of all of those, high byte first.
inline std::vector<uint8_t> SingleImage(const ImageLayout& layout) {
  std::vector<uint8_t> out;
  out.reserve(layout.payload.size() + 14);
  out.push_back(layout.type);
  out.push_back(layout.model);
  out.insert(out.end(), layout.head.begin(), layout.head.end());
  out.insert(out.end(), layout.payload.begin(), layout.payload.end());
  out.insert(out.end(), layout.trailer.begin(), layout.trailer.end());
  uint32_t sum = 0;
  for (uint8_t b : out) sum += b;
  sum += static_cast<uint32_t>(layout.checksumDelta);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(sum >> shift));
  return out;
}

// Head bytes, the count of images, their sizes (high byte first), then the images in order.
inline std::vector<uint8_t> MergedFile(const std::vector<std::vector<uint8_t>>& images, uint8_t head0 = 0x73,
                                       uint8_t head1 = 0x00) {
  std::vector<uint8_t> out = {head0, head1, static_cast<uint8_t>(images.size())};
  for (const auto& img : images) {
    const auto size = static_cast<uint32_t>(img.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
  }
  for (const auto& img : images) out.insert(out.end(), img.begin(), img.end());
  return out;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace imagegen
