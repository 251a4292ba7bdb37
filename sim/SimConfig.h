#pragma once

#include <array>
#include <cstdint>

namespace sim {

// How the virtual processor presents itself. The defaults are a current, healthy unit of the
// supported model answering without delay (what unit tests want); the demo and tavrin-sim add
// a small latency.
struct SimConfig {
  uint8_t model = 53;
  uint8_t mainVersion = 15;
  uint8_t slaveVersion = 2;
  // The version a successful MCU or DSP update comes back with.
  uint8_t mainVersionAfterUpdate = 15;
  uint8_t slaveVersionAfterUpdate = 2;
  // First byte of the handshake reply; 0xF0 is the abnormal status of a unit stuck in its loader.
  uint8_t handshakeStatus = 0x00;
  uint32_t latencyMs = 0;
  // Time away when a normal unit restarts into upgrade mode, and when it reboots.
  uint32_t upgradeRestartMs = 2000;
  uint32_t rebootMs = 3000;
  std::array<uint8_t, 4> flashVersion{24, 11, 30, 1};
  std::array<uint8_t, 4> flashVersionAfterUpdate{25, 6, 18, 2};
  uint8_t bootLoaderVersion = 3;
  uint8_t bootLoaderVersionAfterUpdate = 4;

  // What --demo and tavrin-sim use: a unit that takes a moment to answer.
  static SimConfig Demo() {
    SimConfig c;
    c.latencyMs = 1;
    return c;
  }
};

}  // namespace sim
