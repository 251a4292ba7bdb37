#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace firmware {

// Where the forced update takes its two images from, by resource name ("IDR_MCU_BIN",
// "IDR_FLASH_BIN"). The program's own images come from BuiltInImages; tests hand in others.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The image's bytes, or nothing when the source has no image of that name.
  virtual std::optional<std::span<const uint8_t>> Find(const std::string& name) const = 0;
};

inline constexpr const char* kMcuResource = "IDR_MCU_BIN";
inline constexpr const char* kFlashResource = "IDR_FLASH_BIN";

// The images compiled into the program from the folder the build names (TAVRIN_FIRMWARE_DIR).
// A build without that folder carries none: the forced update then refuses to start rather
// than flash anything made up into a real processor.
class BuiltInImages : public ImageSource {
 public:
  std::optional<std::span<const uint8_t>> Find(const std::string& name) const override;
  // Whether this build carries both images.
  static bool Present();
  // The firmware version the built-in images bring (the oldest the tool works with).
  static constexpr int kMainVersion = 15;
  static constexpr int kSlaveVersion = 2;
};

}  // namespace firmware
