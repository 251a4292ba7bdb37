/*
 * Builds and checks firmware images guarded by plain byte sums. MakeUpgradePayload wraps a body,
 * MakeImageFile wraps that payload in a file, and CheckUpgradePayload tests a payload against the
 * expected model and target.
 */
#include "sim/UpgradeImage.h"

namespace sim {
namespace {
uint32_t Sum32(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(p[i]);
}
}  // namespace

std::vector<uint8_t> MakeUpgradePayload(const std::vector<uint8_t>& body, uint8_t model, UpgradeTarget target) {
  std::vector<uint8_t> out;
  out.reserve(body.size() + kPayloadFooterSize);
  Append(out, body.data(), body.size());
  out.push_back(model);
  out.push_back(static_cast<uint8_t>(target));
  // The sum is taken before its own bytes are appended. Body {1, 2}, model 53 and target 1 give
  // 57, stored as 00 00 00 39.
  PutBe32(out, Sum32(out.data(), out.size()));
  return out;
}

std::array<uint8_t, 4> MakeUpgradeHead(size_t payloadSize) {
  const auto v = static_cast<uint32_t>(payloadSize);
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

PayloadCheck CheckUpgradePayload(const std::vector<uint8_t>& payload, uint8_t model, UpgradeTarget target) {
  // Without this test the subtraction below could wrap and the footer indexes leave the buffer.
  if (payload.size() < kPayloadFooterSize) return PayloadCheck::TooShort;
  const size_t n = payload.size() - 4;
  const uint32_t stored = (uint32_t{payload[n]} << 24) | (uint32_t{payload[n + 1]} << 16) |
                          (uint32_t{payload[n + 2]} << 8) | uint32_t{payload[n + 3]};
  // The sum is compared first, so a damaged model or target byte reports BadChecksum. In an 8-byte
  // payload n is 4, with the model at index 2 and the target at 3.
  if (Sum32(payload.data(), n) != stored) return PayloadCheck::BadChecksum;
  if (payload[n - 2] != model) return PayloadCheck::WrongModel;
  if (payload[n - 1] != static_cast<uint8_t>(target)) return PayloadCheck::WrongTarget;
  return PayloadCheck::Ok;
}

std::vector<uint8_t> MakeImageFile(uint8_t type, uint8_t model, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  // Two leading bytes, four of HEAD, four of trailer and four of sum make 14.
  out.reserve(payload.size() + 14);
  out.push_back(type);
  out.push_back(model);
  const auto head = MakeUpgradeHead(payload.size());
  Append(out, head.data(), head.size());
  Append(out, payload.data(), payload.size());
  const uint8_t trailer[4] = {0x5A, 0xA5, 0x00, 0xFF};
  Append(out, trailer, 4);
  PutBe32(out, Sum32(out.data(), out.size()));
  return out;
}

}  // namespace sim
