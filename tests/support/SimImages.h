#pragma once

// Firmware image files the virtual processor takes (needs tavrin_sim and tavrin_imagegen): a
// payload it can check, wrapped in the single-image file layout the host loads.

#include <cstdint>
#include <string>
#include <vector>

#include "ImageWriter.h"
#include "sim/UpgradeImage.h"

namespace testsupport {

// The payload of body bytes (plus the processor's own footer) for target.
inline std::vector<uint8_t> SimPayload(size_t body, sim::UpgradeTarget target, uint32_t seed = 1) {
  return sim::MakeUpgradePayload(imagegen::PatternPayload(body, seed), 0x35, target);
}

// A whole image file around payload: type 1 for MCU and boot-loader images, 2 for DSP images.
inline std::vector<uint8_t> SimImageFile(const std::vector<uint8_t>& payload, uint8_t type) {
  imagegen::ImageLayout layout;
  layout.type = type;
  const auto head = sim::MakeUpgradeHead(payload.size());
  std::copy(head.begin(), head.end(), layout.head.begin());
  layout.payload = payload;
  return imagegen::SingleImage(layout);
}

}  // namespace testsupport
