#pragma once

// What the virtual processor accepts as firmware. The host treats an image's payload as opaque
// and forwards its four HEAD bytes untouched; this processor gives both a meaning so that it can
// tell a whole, matching image from a broken one:
//   HEAD     = payload size, 32 bits, high byte first
//   payload  = body, model byte, target byte, 32-bit sum of body + model + target (high byte first)
// Test images and tools build their files with these helpers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

enum class UpgradeTarget : uint8_t { Mcu = 1, Dsp = 2, BootLoader = 3 };

inline constexpr size_t kPayloadFooterSize = 6;

std::vector<uint8_t> MakeUpgradePayload(const std::vector<uint8_t>& body, uint8_t model, UpgradeTarget target);

std::array<uint8_t, 4> MakeUpgradeHead(size_t payloadSize);

enum class PayloadCheck { Ok, TooShort, WrongModel, WrongTarget, BadChecksum };

PayloadCheck CheckUpgradePayload(const std::vector<uint8_t>& payload, uint8_t model, UpgradeTarget target);

// A single image file as the host loads it: type, model, HEAD[4], payload, four trailer bytes,
// then the 32-bit sum of everything before it, high byte first.
std::vector<uint8_t> MakeImageFile(uint8_t type, uint8_t model, const std::vector<uint8_t>& payload);

}  // namespace sim
