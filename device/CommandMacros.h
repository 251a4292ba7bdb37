#pragma once

// Inside the command sources only: the many per-channel byte commands and range queries differ
// in nothing but name, sub-command and logged field, so they are spelled out once here.

#include "device/DspDevice.h"
#include "platform/DebugLog.h"

// A range set: scene, source, first, last, then one byte per channel.
#define TAVRIN_BYTE_RANGE(Op, sub, logLine)                                                                          \
  Outcome DspDevice::Op(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> values, \
                        bool immediate) {                                                                            \
    return SendRange(                                                                                             \
        L## #Op, CMD_DSP, sub, scene, source, first, last, values.size(), 1,                                      \
        [&](size_t i, uint8_t* out) {                                                                             \
          *out = values[i];                                                                                       \
          DebugLog(logLine, scene, static_cast<int>(first + i), values[i]);                                       \
        },                                                                                                        \
        immediate);                                                                                               \
  }

// A range query: scene, source, first, last. The log line names the scene and the first channel.
#define TAVRIN_RANGE_QUERY(Op, sub)                                                      \
  bool DspDevice::Op(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {       \
    DebugLog(L## #Op L": scene(%d), channel(%d)\n", scene, first);                       \
    return Query(CMD_DSP, sub, {scene, source, first, last}, kTimeoutNormal, {2, true}); \
  }
