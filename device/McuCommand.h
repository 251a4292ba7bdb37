#pragma once

#include <array>
#include <cstdint>

#include "device/CommandFrame.h"

namespace device {

// One command waiting for the sender thread. The data bytes travel inside the record, so a
// queued command owns its data without a heap buffer and nothing can leak on any path: whether
// it is written, dropped because the queue is off, or discarded at shutdown.
struct McuCommand {
  uint8_t mcmd = 0;    // command group
  uint8_t subcmd = 0;  // sub-command
  uint8_t optype = 0;  // op type
  uint8_t len = 0;     // number of data bytes
  std::array<uint8_t, kMaxFrameData> cmd_data{};
};

}  // namespace device
