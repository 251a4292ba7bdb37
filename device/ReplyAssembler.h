#pragma once

#include <cstddef>
#include <cstdint>

namespace device {

// Rebuilds reply frames (AA 55 L group payload... checksum) from a stream of bytes, one byte at
// a time and without allocation. The state survives between reads, so a frame may be spread over
// several input reports. Frames with a bad checksum or a length that cannot fit are dropped.
class ReplyAssembler {
 public:
  static constexpr size_t kPayloadSize = 60;
  // Past this state the frame cannot fit the buffer and is dropped.
  static constexpr int kDropState = 64;

  // Takes one byte; true when it completed a frame whose checksum matched. The frame is then
  // available through Group/Payload/PayloadLen until the next call.
  bool Feed(uint8_t byte);

  uint8_t Group() const { return mGroup; }
  // Sub-command, op type, then the data bytes.
  const uint8_t* Payload() const { return mPayload; }
  size_t PayloadLen() const { return mLength == 0 ? 0 : mLength - 1u; }

  int State() const { return mState; }
  void Reset() { mState = 0; }

 private:
  int mState = 0;
  uint8_t mLength = 0;
  uint8_t mGroup = 0;
  uint8_t mLastByte = 0;
  uint8_t mPayload[kPayloadSize] = {};
};

}  // namespace device
