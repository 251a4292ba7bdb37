#pragma once

// Everything the processor remembers. Values are kept as the wire carries them wherever the
// host reads them back unchanged, so a reply is a copy of what was set and nothing is lost in
// a round trip through floating point.

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

inline constexpr int kOutputCount = 8;
inline constexpr int kInputCount = 6;
inline constexpr int kSourceCount = 7;
inline constexpr int kSceneCount = 10;  // stored scenes 1..10; 0 is the live settings
inline constexpr int kMaxOutputBands = 31;
inline constexpr int kInputBands = 11;
inline constexpr int kSceneNameSize = 16;
inline constexpr int kPasswordMax = 12;
inline constexpr int kRemarkMax = 20;
inline constexpr int kLinkPairBytes = kOutputCount / 2;
inline constexpr int kKtvItems = 10;

// Outputs 1-6 carry 31 bands, outputs 7-8 carry 11.
inline int OutputBandCount(int ch) {
  return ch < 6 ? kMaxOutputBands : 11;
}

inline constexpr std::array<uint16_t, kMaxOutputBands> kGeqFrequencies = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// One EQ band in reply form: Q as integer and hundredths, gain as (gain + 18) and tenths.
struct EqBand {
  uint16_t freq = 1000;
  uint8_t qInt = 5;
  uint8_t qHundredths = 80;
  uint8_t gain = 18;
  uint8_t gainTenths = 0;
  bool operator==(const EqBand&) const = default;
};

struct OutputChannel {
  uint8_t hpType = 1;
  uint16_t hpFreq = 20;
  uint8_t hpSlope = 0;
  uint8_t lpType = 1;
  uint16_t lpFreq = 20000;
  uint8_t lpSlope = 0;
  std::array<EqBand, kMaxOutputBands> eq{};
  uint8_t delayMs = 0;
  uint16_t delayThousandths = 0;
  int8_t level = 0;  // dB, as read back (the host sets minus this value)
  uint8_t mute = 0;
  uint8_t phase = 0;
  uint8_t type = 0;
  uint8_t solo = 0;
  uint8_t peqBypass = 0;
  uint8_t hpfQMode = 0;
  uint8_t lpfQMode = 0;
  bool operator==(const OutputChannel&) const = default;
};

struct InputChannel {
  int8_t trim = 0;
  uint8_t mute = 0;
  uint8_t phase = 0;
  std::array<EqBand, kInputBands> eq{};
  std::array<int8_t, kOutputCount> mixTrim{};  // level of this input on each output
  bool operator==(const InputChannel&) const = default;
};

// Settings that the host addresses by source.
struct SourceSettings {
  std::array<InputChannel, kInputCount> inputs{};
  std::array<uint8_t, kOutputCount> mix{};  // per output, bit k = input k
  uint8_t mixType = 0;
  uint8_t allBypass = 0;
  bool operator==(const SourceSettings&) const = default;
};

// A link state: the flag and the pairs packed one per byte, from channel in the high nibble
// and to channel in the low one; 0xFF marks an unused slot.
struct LinkState {
  uint8_t link = 0;
  std::array<uint8_t, kLinkPairBytes> pairs{0xFF, 0xFF, 0xFF, 0xFF};
  bool operator==(const LinkState&) const = default;
};

// Everything that belongs to one scene: the live settings and each stored scene hold one.
struct SceneSettings {
  std::array<OutputChannel, kOutputCount> outputs{};
  std::array<SourceSettings, kSourceCount> sources{};
  LinkState link;
  LinkState trimLink;
  LinkState delayLink;
  uint8_t lock = 0;
  bool operator==(const SceneSettings&) const = default;
};

// The settings a processor leaves the factory with.
SceneSettings DefaultScene();

using SceneName = std::array<uint8_t, kSceneNameSize>;
inline SceneName ErasedName() {
  SceneName n;
  n.fill(0xFF);
  return n;
}

// Settings of the whole unit, outside any scene.
struct UnitSettings {
  uint8_t source = 0;
  int8_t mainVolume = -5;  // as read back (the host sets 6 minus this value)
  int8_t subVolume = 0;
  uint8_t mute = 0;
  uint8_t factoryPreset = 0;
  uint8_t setupMode = 0;
  uint16_t remoteChannel = 0;
  uint8_t speakerConfig = 0;
  std::vector<uint8_t> sourceConfig{0, 1, 2, 3, 4, 5, 6};
  std::array<uint16_t, kKtvItems + 1> ktv{0, 60, 60, 0, 0, 0, 0, 0, 0, 0, 0};  // index = sub-command
  int8_t threshold = -60;
  uint16_t powerOffMs = 0;
  std::vector<uint8_t> password;
  std::vector<uint8_t> remark;
  // Noise per input as (level + 100, tenths).
  std::array<std::array<uint8_t, 2>, kInputCount> noise{{{40, 5}, {35, 0}, {38, 2}, {41, 7}, {36, 4}, {39, 9}}};
};

// The scene store: what is in flash, and the working copy the host edits and reads by scene
// number (reloaded from flash by ReadScene(k, 255), committed by SaveScene(k, 1)).
struct SceneStore {
  std::array<SceneSettings, kSceneCount + 1> stored{};  // index 0 unused
  std::array<SceneSettings, kSceneCount + 1> working{};
  std::array<SceneName, kSceneCount + 1> storedName{};
  std::array<SceneName, kSceneCount + 1> workingName{};
  uint16_t validMask = 0;  // bit k - 1 = scene k holds a saved scene
  uint8_t current = 0;
};

struct ProcessorState {
  SceneSettings live;
  SceneStore scenes;
  UnitSettings unit;
};

// Factory state: default live settings, every stored scene erased.
ProcessorState FactoryState();

}  // namespace sim
