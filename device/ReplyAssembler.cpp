#include "device/ReplyAssembler.h"

namespace device {

bool ReplyAssembler::Feed(uint8_t byte) {
  mLastByte = byte;
  switch (mState) {
    case 0:
      if (byte == 0xAA) mState = 1;
      return false;
    case 1:
      // Keep looking for 0x55 without falling back to the start: AA xx 55 still begins a frame.
      if (byte == 0x55) mState = 2;
      return false;
    case 2:
      mLength = byte;
      mState = 3;
      return false;
    case 3:
      mGroup = byte;
      mState = 4;
      return false;
    default:
      break;
  }

  if (mState == mLength + 3) {
    // The checksum covers L, the group and the L - 1 payload bytes.
    uint8_t sum = static_cast<uint8_t>(mLength + mGroup);
    for (size_t i = 0; i + 1 < mLength; ++i) sum = static_cast<uint8_t>(sum + mPayload[i]);
    mState = 0;
    return static_cast<uint8_t>(sum + byte) == 0;
  }
  if (mState >= kDropState) {
    mState = 0;
    return false;
  }
  mPayload[mState - 4] = byte;
  ++mState;
  return false;
}

}  // namespace device
