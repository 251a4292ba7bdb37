#pragma once

#include <cstdint>
#include <string>

#include "device/DspDevice.h"
#include "firmware/UpgradeImage.h"

namespace firmware {

// Progress results of UpgradeProcess beyond 0..100.
inline constexpr int UPGRADE_DONE = 101;
inline constexpr int UPGRADE_FAILED = 255;

// What the processor is being given.
enum class UpgradeTarget { None = 0, DspFlash = 1, Mcu = 2, BootLoader = 3 };

// Brings a processor into upgrade mode and transfers one firmware image to it, block by block
// with an acknowledgement per block. UpgradeStart does everything up to the start announcement;
// UpgradeProcess is then called again and again by a worker and performs one step per call.
// The upgrade state itself lives in the device link, whose reply parsers move it.
//
// The command queue must be disabled while an upgrade runs (nothing may go out between blocks).
class FirmwareUpgrade {
 public:
  // A start acknowledgement that never comes ends the upgrade as failed after this long.
  static constexpr uint32_t kStartAckLimitMs = 30000;
  // A processor restarting into upgrade mode is looked for again after this pause, then up to
  // ten more times with a shorter pause between tries.
  static constexpr uint32_t kRestartWaitMs = 8000;
  static constexpr uint32_t kReopenWaitMs = 500;
  static constexpr int kReopenTries = 10;

  explicit FirmwareUpgrade(device::DspDevice& link) : mLink(link) {}

  // 0 ready to transfer, 1 file cannot be opened, 2 unknown or invalid file, 3 no processor (or
  // it did not come back), 4 the processor did not enter upgrade mode or refused the start.
  int UpgradeStart(const std::string& path);

  // 0..100 progress while the transfer runs, UPGRADE_DONE once after success, UPGRADE_FAILED
  // once after a failure. Call while the result is at most 100.
  int UpgradeProcess();

  // The loaders by image kind; each sets the upgrade target and loads the image. They leave the
  // upgrade state alone: only UpgradeStart moves it (and returns it to UPG_IDLE on any failure).
  int MCUUpgParsingFile(const std::string& path);
  int MCUUpgBLParsingFile(const std::string& path);
  int FlashUpgParsingFile(const std::string& path);
  int UpgFWParsingFile(const std::string& path);

  // Ends a transfer that will not be finished (cancelled, processor gone or silent): the images
  // are freed and the link's upgrade state is idle again, so the tool may connect once the
  // processor is back. The processor itself waits in its update mode for a complete image.
  void Abandon();

  UpgradeTarget Target() const { return mTarget; }
  // Size of the image being sent (payload bytes).
  size_t ImageSize() const;
  int Progress() const;
  // Acknowledgements the processor has given in this transfer (a late start acknowledgement and
  // every block): a slow processor may take minutes per percent of a large image, yet each
  // acknowledgement shows that it is still at work.
  int Acknowledgements() const { return mAcknowledged; }

 private:
  bool IsMcuSide() const { return mTarget == UpgradeTarget::Mcu || mTarget == UpgradeTarget::BootLoader; }
  void FreeImages();
  bool Send(uint8_t group, uint8_t sub, const uint8_t* data, uint8_t n, uint32_t readTimeoutMs);
  void SendMcuBlock();
  void SendDspBlock();
  void ReadAcknowledgement();

  device::DspDevice& mLink;
  UpgradeTarget mTarget = UpgradeTarget::None;
  FirmwareImage mMcu;  // MCU or boot-loader image
  FirmwareImage mDsp;
  size_t mMcuLeft = 0;  // bytes still to send, from the end of the image towards its start
  size_t mDspSent = 0;  // bytes sent, from the start
  int mAcknowledged = 0;
  int64_t mStartSentAt = 0;
};

}  // namespace firmware
