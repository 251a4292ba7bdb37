#pragma once

// The frame layout shared by both ends of the link: the host's device link and the virtual
// processor. Nothing else is shared between them, so a wrong encoder or parser cannot hide
// behind an equally wrong peer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace device {

// USB identity of the processor.
inline constexpr uint16_t kVendorId = 0x0483;
inline constexpr uint16_t kProductId = 0x5750;

// Report sizes: host to device carries the report id 0 in front.
inline constexpr size_t kOutputReportSize = 65;
inline constexpr size_t kInputReportSize = 64;

// At most 57 data bytes keep the checksum inside the 65-byte report.
inline constexpr size_t kMaxFrameData = 57;

inline constexpr uint8_t FRAME_HEAD1 = 0xAA;
inline constexpr uint8_t FRAME_HEAD2 = 0x55;

// Command groups.
inline constexpr uint8_t CMD_DSP = 0x01;
inline constexpr uint8_t CMD_FLASH = 0x02;
inline constexpr uint8_t CMD_MCU = 0x03;
inline constexpr uint8_t CMD_KTV = 0x07;

// Op types.
inline constexpr uint8_t OP_SET = 0xBB;
inline constexpr uint8_t OP_GET = 0x66;
inline constexpr uint8_t OP_DATA = 0xDD;
inline constexpr uint8_t OP_ACK = 0xEE;

// Acknowledgement statuses (first data byte of an OP_ACK frame).
inline constexpr uint8_t ACK_READY = 0x0A;
inline constexpr uint8_t ACK_NOT_READY = 0x60;

// Two's complement of the 8-bit sum: the bytes plus the checksum add up to 0 modulo 256.
inline uint8_t FrameChecksum(const uint8_t* bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(0x100 - sum);
}

// Writes one frame (AA 55 L group sub op data... checksum) at out and returns its length,
// or 0 when the data do not fit (more than kMaxFrameData bytes). out needs n + 7 bytes.
inline size_t WriteFrame(uint8_t* out, uint8_t group, uint8_t sub, uint8_t op, const uint8_t* data, size_t n) {
  if (n > kMaxFrameData) return 0;
  out[0] = FRAME_HEAD1;
  out[1] = FRAME_HEAD2;
  out[2] = static_cast<uint8_t>(n + 3);
  out[3] = group;
  out[4] = sub;
  out[5] = op;
  for (size_t i = 0; i < n; ++i) out[6 + i] = data[i];
  out[6 + n] = FrameChecksum(out + 2, n + 4);
  return n + 7;
}

// The 65-byte output report for one command: report id 0, then the frame, then zeros.
// Returns false (report all zeros) when the data do not fit.
inline bool BuildCommandReport(std::array<uint8_t, kOutputReportSize>& report, uint8_t group, uint8_t sub, uint8_t op,
                               const uint8_t* data, size_t n) {
  report.fill(0);
  return WriteFrame(report.data() + 1, group, sub, op, data, n) != 0;
}

}  // namespace device
