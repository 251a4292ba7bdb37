/*
 * Loads a firmware file, brings the processor into upgrade mode and sends the image in numbered
 * blocks, one at a time. UpgradeStart must succeed first; UpgradeProcess then does one step per
 * call, steered by a state and a step number kept in the link. At step 0 a block goes out or the
 * start acknowledgement is awaited, step 1 is a pause for the caller, step 2 reads the reply, and
 * step 3 marks the end. The reply moves the state back to UPG_SEND_BIN_DATA, which releases the
 * next block.
 */
#include "firmware/FirmwareUpgrade.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "device/LinkLog.h"
#include "device/ProtocolCodes.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace firmware {
namespace {

using namespace device;

constexpr size_t kMcuBlock = 32;
constexpr size_t kDspBlock = 50;
constexpr uint32_t kReadMs = kTimeoutNormal;

// Most significant byte first: offset 0x00012340 goes out as 00 01 23 40.
void PutOffset(uint8_t* out, size_t offset) {
  out[0] = static_cast<uint8_t>(offset >> 24);
  out[1] = static_cast<uint8_t>(offset >> 16);
  out[2] = static_cast<uint8_t>(offset >> 8);
  out[3] = static_cast<uint8_t>(offset);
}

}  // namespace

size_t FirmwareUpgrade::ImageSize() const {
  return IsMcuSide() ? mMcu.payload.size() : mDsp.payload.size();
}

// An MCU-side image counts down and a DSP image counts up, so both are turned into bytes done: 320
// bytes with 224 left gives 30. The limits keep the unsigned subtraction from wrapping and the
// result within 100. With no image loaded it is 100, which also avoids dividing by zero.
int FirmwareUpgrade::Progress() const {
  const size_t size = ImageSize();
  if (size == 0) return 100;
  const size_t done = IsMcuSide() ? size - std::min(mMcuLeft, size) : std::min(mDspSent, size);
  return static_cast<int>(done * 100 / size);
}

void FirmwareUpgrade::FreeImages() {
  mMcu = FirmwareImage{};
  mDsp = FirmwareImage{};
}

// With the state idle and step 3, a further UpgradeProcess call matches none of its branches and
// just returns the progress.
void FirmwareUpgrade::Abandon() {
  FreeImages();
  mTarget = UpgradeTarget::None;
  mLink.SetUpgradeState(UPG_IDLE);
  mLink.SetUpgradeStep(3);
}

// The callers here ignore the result and look at the link's upgrade state instead. Data blocks and
// finish messages pass a read timeout of 0; a block's reply is picked up later by
// ReadAcknowledgement.
bool FirmwareUpgrade::Send(uint8_t group, uint8_t sub, const uint8_t* data, uint8_t n, uint32_t readTimeoutMs) {
  return mLink.Exchange(group, sub, OP_SET, data, n, readTimeoutMs).IsAnswered();
}

// The loaders only load and check: the upgrade state, which makes the tuning controller refuse
// to connect and ignore a plug-out, is set by UpgradeStart once a transfer really begins, so
// that checking a file never leaves the processor looking busy.
int FirmwareUpgrade::MCUUpgParsingFile(const std::string& path) {
  DebugLog(L"MCUUpgParsingFile!\n");
  mTarget = UpgradeTarget::Mcu;
  if (!mLink.IsDeviceOpen()) return LOAD_NO_DEVICE;
  return LoadMcuImage(path, mLink.GetDeviceProfile().model, mMcu);
}

int FirmwareUpgrade::MCUUpgBLParsingFile(const std::string& path) {
  DebugLog(L"MCUUpgBLParsingFile!\n");
  mTarget = UpgradeTarget::BootLoader;
  if (!mLink.IsDeviceOpen()) return LOAD_NO_DEVICE;
  return LoadMcuImage(path, mLink.GetDeviceProfile().model, mMcu);
}

int FirmwareUpgrade::FlashUpgParsingFile(const std::string& path) {
  DebugLog(L"FlashUpgParsingFile!\n");
  if (!mLink.IsDeviceOpen()) {
    DebugLog(L"USB disconnected!\n");
    return LOAD_NO_DEVICE;
  }
  mTarget = UpgradeTarget::DspFlash;
  mLink.ResetReceiveRing();
  return LoadDspImage(path, mLink.GetDeviceProfile().model, mDsp);
}

int FirmwareUpgrade::UpgFWParsingFile(const std::string& path) {
  const int result = LoadMergedFile(path, mLink.GetDeviceProfile().model, mMcu, mDsp);
  // The MCU image of a merged file is only checked; the DSP image is what goes out.
  mMcu = FirmwareImage{};
  // The target changes only after a successful load, unlike in the MCU loaders, which set it
  // first.
  if (result == LOAD_OK) mTarget = UpgradeTarget::DspFlash;
  return result;
}

// The file is loaded and checked before the first command goes out, so a bad file never puts the
// processor into upgrade mode. Each failure return leaves the state at UPG_IDLE and no image held.
int FirmwareUpgrade::UpgradeStart(const std::string& path) {
  const std::string name = FileNameOf(path);
  DebugLog(L"UpgradeStart filename\n");
  const ImageKind kind = ImageKindOfPath(name);
  if (kind == ImageKind::Unknown) {
    mLink.SetUpgradeState(UPG_IDLE);
    return LOAD_INVALID;
  }

  mDspSent = 0;
  mMcuLeft = 0;
  mAcknowledged = 0;
  // A loader fills what its kind needs, and mMcuLeft is later taken from mMcu whatever the kind,
  // so leftovers of an earlier file must go first.
  FreeImages();
  int result = LOAD_INVALID;
  switch (kind) {
    case ImageKind::BootLoader:
      result = MCUUpgBLParsingFile(path);
      break;
    case ImageKind::DspFlash:
      result = FlashUpgParsingFile(path);
      break;
    case ImageKind::Mcu:
      result = MCUUpgParsingFile(path);
      break;
    case ImageKind::Merged:
      result = UpgFWParsingFile(path);
      break;
    case ImageKind::Unknown:
      break;
  }
  if (result != LOAD_OK) {
    FreeImages();
    mLink.SetUpgradeState(UPG_IDLE);
    return result;
  }
  mMcuLeft = mMcu.payload.size();
  // An MCU or boot-loader image is loaded; a stand-alone DSP image counts as started. A merged
  // file's state is set by the processor's acknowledgement alone.
  if (kind == ImageKind::Mcu || kind == ImageKind::BootLoader) mLink.SetUpgradeState(UPG_FILE_OK);
  if (kind == ImageKind::DspFlash) mLink.SetUpgradeState(UPG_START);

  const bool bootLoader = mTarget == UpgradeTarget::BootLoader;
  DebugLog(L"MCU_Enter_Upg_Mode\n");
  Send(CMD_MCU, bootLoader ? MCU_ENTER_BL_UPG_MODE : MCU_ENTER_UPG_MODE, nullptr, 0, kReadMs);
  // For MCU, boot-loader and merged files the state must have reached UPG_START during the
  // exchange just made; without that the processor counts as not ready.
  if (mLink.GetUpgradeState() != UPG_START) {
    FreeImages();
    mLink.SetUpgradeState(UPG_IDLE);
    return 4;
  }

  // A processor running its normal firmware restarts into its upgrade mode and comes back as a
  // new device.
  if (mLink.IsHandshakeOk() && !bootLoader) {
    // The old handle is closed before the wait, as the device returns as a new one. The pauses add
    // up to 13 seconds at worst: 8000 ms, then ten tries with 500 ms after each failure.
    mLink.CloseHIDDevice(false);
    mLink.GetClock().SleepMs(kRestartWaitMs);
    for (int i = 0; i < kReopenTries; ++i) {
      mLink.OpenHIDDevice();
      if (mLink.IsDeviceOpen()) break;
      mLink.GetClock().SleepMs(kReopenWaitMs);
    }
  }
  mLink.SetBootloaderVersion(0);

  if (!mLink.IsDeviceOpen()) {
    FreeImages();
    mLink.SetUpgradeState(UPG_IDLE);
    return LOAD_NO_DEVICE;
  }

  mLink.ResetReceiveRing();
  switch (mTarget) {
    case UpgradeTarget::Mcu:
      Send(CMD_MCU, MCU_UPG_START, mMcu.head.data(), 4, kReadMs);
      break;
    case UpgradeTarget::BootLoader:
      Send(CMD_MCU, MCU_BL_UPG_START, mMcu.head.data(), 4, kReadMs);
      break;
    // Covers both stand-alone DSP files and merged ones, whose target is DspFlash as well.
    default:
      Send(CMD_FLASH, FLASH_UPG_START, mDsp.head.data(), 4, kReadMs);
      break;
  }
  // Only a refusal ends the upgrade here. With no reply yet the state stays UPG_START, and
  // UpgradeProcess goes on waiting from mStartSentAt.
  if (mLink.GetUpgradeState() == UPG_FAIL) {
    FreeImages();
    mLink.SetUpgradeState(UPG_IDLE);
    return 4;
  }
  mStartSentAt = mLink.GetClock().NowMs();
  mLink.SetUpgradeStep(0);
  return LOAD_OK;
}

void FirmwareUpgrade::ReadAcknowledgement() {
  if (!mLink.IsDeviceReachable()) {
    mLink.SetUpgradeStep(3);
    mLink.SetUpgradeState(UPG_FAIL);
    return;
  }
  platform::LogTimeStamp();
  DebugLog(L"begain to read data...\n");
  uint8_t* buf = mLink.ReceiveBuffer();
  // Noted before the read, because reading can move the state. The block counts as acknowledged
  // only if the state goes from waiting to UPG_SEND_BIN_DATA.
  const bool waiting = mLink.GetUpgradeState() == UPG_WAITING_BIN_DATA_ACK;
  const bool got = mLink.ReadHIDData(buf, kReadMs);
  if (waiting && mLink.GetUpgradeState() == UPG_SEND_BIN_DATA) ++mAcknowledged;
  platform::LogTimeStamp();
  if (got) {
    const int n = mLink.LastReadCount();
    DebugLog(L"has send out %d dtata... \n", n);
    DebugLog(L"data return from devices is:\n");
    LogBytes(L"", buf, static_cast<size_t>(n), L"\n\r", L"%02X ");
    // Any reply clears the step, but if the state is still waiting the last line of this method
    // puts it back to 2, so no new block goes out.
    mLink.SetUpgradeStep(0);
  } else {
    DebugLog(L"read data error! %d\n", errno);
  }
  // Still waiting (no reply, or the processor was not ready): the block is not sent again, the
  // next call waits for a further reply.
  if (mLink.GetUpgradeState() == UPG_WAITING_BIN_DATA_ACK) mLink.SetUpgradeStep(2);
}

void FirmwareUpgrade::SendMcuBlock() {
  const bool bootLoader = mTarget == UpgradeTarget::BootLoader;
  // Reached once the block at offset 0 has been acknowledged. The finish message is not waited
  // for; the next UpgradeProcess call cleans up and reports success.
  if (mMcuLeft == 0) {
    Send(CMD_MCU, bootLoader ? MCU_BL_UPG_FINISH : MCU_UPG_FINISH, nullptr, 0, 0);
    mLink.SetUpgradeStep(3);
    mLink.SetUpgradeState(UPG_FINISH);
    platform::LogTimeStamp();
    DebugLog(bootLoader ? L"upgrade mcu bootloader finished!\n" : L"upgrade mcu finished!\n");
    return;
  }
  if (!mLink.IsDeviceReachable()) {
    mLink.SetUpgradeStep(3);
    mLink.SetUpgradeState(UPG_FAIL);
    return;
  }
  // Blocks go from the end of the image towards its start; an image that is not a whole number
  // of blocks sends its short tail first.
  const size_t size = mMcu.payload.size();
  // An image of 100 bytes sends 4 bytes at offset 96, then 32 each at 64, 32 and 0. After the tail
  // the rest is a whole number of blocks, so the copy below stays inside the image.
  const size_t block = (mMcuLeft == size && size % kMcuBlock != 0) ? size % kMcuBlock : kMcuBlock;
  // Once reduced, mMcuLeft is both the count still to send and the offset of this block.
  mMcuLeft -= std::min(block, mMcuLeft);
  // The message always goes out at its full 36 bytes, so a short tail is followed by zeros.
  uint8_t data[4 + kMcuBlock] = {};
  PutOffset(data, mMcuLeft);
  std::copy_n(mMcu.payload.begin() + static_cast<long>(mMcuLeft), block, data + 4);
  Send(CMD_MCU, bootLoader ? MCU_BL_UPG_DATA : MCU_UPG_DATA, data, sizeof(data), 0);
  mLink.SetUpgradeState(UPG_WAITING_BIN_DATA_ACK);
  // Step 1 makes the next call return the progress alone; the one after it reads the reply.
  mLink.SetUpgradeStep(1);
}

void FirmwareUpgrade::SendDspBlock() {
  const size_t size = mDsp.payload.size();
  if (mDspSent >= size) {
    Send(CMD_FLASH, FLASH_UPG_FINISH, nullptr, 0, 0);
    mLink.SetUpgradeStep(3);
    mLink.SetUpgradeState(UPG_FINISH);
    platform::LogTimeStamp();
    DebugLog(L"upgrade dsp finished!\n");
    return;
  }
  const size_t offset = mDspSent;
  // An image of 120 bytes goes as 50 at offset 0, 50 at 50 and 20 at 100.
  const size_t n = std::min(kDspBlock, size - offset);
  mDspSent += n;
  DebugLog(L"Total file len %ld; current read pos: %ld;  has read len %ld.\n", static_cast<long>(size),
           static_cast<long>(n), static_cast<long>(mDspSent));
  if (!mLink.IsDeviceReachable()) {
    mLink.SetUpgradeStep(3);
    mLink.SetUpgradeState(UPG_FAIL);
    return;
  }
  uint8_t data[5 + kDspBlock] = {};
  PutOffset(data, offset);
  // The block carries its own length, and a short last block is sent short, with no zeros after
  // it.
  data[4] = static_cast<uint8_t>(n);
  std::copy_n(mDsp.payload.begin() + static_cast<long>(offset), n, data + 5);
  Send(CMD_FLASH, FLASH_UPG_DATA, data, static_cast<uint8_t>(5 + n), 0);
  mLink.SetUpgradeState(UPG_WAITING_BIN_DATA_ACK);
  mLink.SetUpgradeStep(1);
}

int FirmwareUpgrade::UpgradeProcess() {
  const uint16_t step = mLink.GetUpgradeStep();
  if (step == 1) {
    // The reply is read on the next call, so the caller can show the progress first.
    mLink.SetUpgradeStep(2);
    return Progress();
  }
  if (step == 2) {
    ReadAcknowledgement();
    return Progress();
  }

  // Copied here because the closing branch resets the link to idle and still has to tell success
  // from failure.
  const int state = mLink.GetUpgradeState();
  if (state == UPG_SEND_BIN_DATA) {
    if (IsMcuSide()) {
      SendMcuBlock();
    } else {
      SendDspBlock();
    }
    return Progress();
  }
  if (state == UPG_FINISH || state == UPG_FAIL) {
    // Must run before the target is cleared, since IsMcuSide reads it. A DSP transfer ends with
    // the reboot command whether it succeeded or failed; the MCU side gets none.
    if (!IsMcuSide() && mTarget != UpgradeTarget::None) {
      DebugLog(L"MCU_Reboot_Ctrl\n");
      mLink.MCU_Reboot_Ctrl();
    }
    FreeImages();
    mTarget = UpgradeTarget::None;
    mLink.SetUpgradeState(UPG_IDLE);
    mLink.SetUpgradeStep(3);
    return state == UPG_FINISH ? UPGRADE_DONE : UPGRADE_FAILED;
  }
  if (state == UPG_START && step == 0) {
    // Still waiting for the start acknowledgement: wait for a late one, but not forever.
    const int64_t waited = mLink.GetClock().NowMs() - mStartSentAt;
    if (!mLink.IsDeviceReachable() || waited >= static_cast<int64_t>(kStartAckLimitMs)) {
      DebugLog(L"no answer to the upgrade start\n");
      // Only marks the failure; the next call frees the images and returns UPGRADE_FAILED.
      mLink.SetUpgradeState(UPG_FAIL);
      mLink.SetUpgradeStep(3);
      return Progress();
    }
    // The read is cut to the time left: after 29,900 ms it lasts at most 100 ms, so the limit is
    // not overrun by a full timeout.
    const auto wait = static_cast<uint32_t>(std::min<int64_t>(kReadMs, kStartAckLimitMs - waited));
    mLink.ReadHIDData(mLink.ReceiveBuffer(), wait);
    // The late acknowledgement is counted here, and the first block goes out on the next call.
    if (mLink.GetUpgradeState() == UPG_SEND_BIN_DATA) ++mAcknowledged;
  }
  return Progress();
}

}  // namespace firmware
