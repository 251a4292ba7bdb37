#pragma once

// The model of the processor's settings: one TuningProfile is one scene (the live settings or a
// stored scene). Plain data with value semantics: a profile holds its channels' bands itself,
// so copies (scenes, file loads) never share or dangle band storage.

#include <array>
#include <cstdint>
#include <span>

namespace tuning {

inline constexpr int kChannelCount = 8;   // output channels 1..8, index 0..7
inline constexpr int kSourceCount = 7;    // InputSource indices 0..6
inline constexpr int kMixInputCount = 8;  // mixer inputs per source (1..6 used)
inline constexpr int kMaxBands = 31;      // bands of channels 1-6
inline constexpr int kSmallBands = 11;    // bands of channels 7-8
inline constexpr int kWideChannels = 6;   // channels 1-6 form the first half of the outputs
inline constexpr int kBandStorageSize = kWideChannels * kMaxBands + (kChannelCount - kWideChannels) * kSmallBands;
inline constexpr int kKtvParameterCount = 10;  // KTV parameter ids 1..10
inline constexpr int kLinkPairSlots = kChannelCount / 2;
inline constexpr uint8_t kNoLinkPair = 0xFF;
inline constexpr float kDefaultCabinTemperature = 20.0f;  // degrees Celsius

inline constexpr float kDefaultBandQ = 5.8f;

// Ranges of the continuous values; the setters keep values inside them.
inline constexpr int32_t kMinFrequency = 20;  // Hz, band and crossover frequencies
inline constexpr int32_t kMaxFrequency = 20000;
inline constexpr float kMinBandQ = 0.5f;
inline constexpr float kMaxBandQ = 9.0f;
inline constexpr float kMinBandGain = -18.0f;  // dB, the band gain slider's range
inline constexpr float kMaxBandGain = 18.0f;
inline constexpr float kMinChannelGain = -60.0f;  // dB
inline constexpr float kMaxChannelGain = 0.0f;
inline constexpr float kMaxDelayMs = 15.0f;
// Filter codes a crossover can hold: the three families, and orders up to the highest the
// response math designs.
inline constexpr int32_t kMinFilterType = 1;
inline constexpr int32_t kMaxFilterType = 3;
inline constexpr int32_t kMaxFilterSlope = 8;

// Graphic EQ frequencies of bands 0..30; the 11-band channels use the first 11.
inline constexpr std::array<int32_t, kMaxBands> kGeqFrequencies = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Speaker types of outputs 1..8 out of the box.
inline constexpr std::array<int32_t, kChannelCount> kDefaultOutputs = {6, 12, 15, 18, 19, 20, 22, 23};

struct EqBand {
  float eqGain = 0.0f;             // dB
  float eqFactor = kDefaultBandQ;  // Q
  int32_t freq = 1000;             // Hz
  uint8_t enable = 1;              // 0: counts as 0 dB, the stored gain is kept

  // Each brings its value to the nearest end of its range (a value that is not a number to the
  // default): a Q of 0 would make the whole curve not a number, a gain below -18 dB cannot be
  // encoded for the processor.
  void SetGain(float value);
  void SetFactor(float value);
  void SetFreq(int32_t value);

  bool operator==(const EqBand&) const = default;
};

// One crossover filter. Edits go through the setters, which keep the values in the ranges the
// processor accepts and bypass in step with slope.
struct FilterSettings {
  int32_t fs = 20;     // cut-off, Hz
  int32_t type = 1;    // 1 Butterworth, 2 Linkwitz-Riley, 3 Bessel
  int32_t slope = 0;   // filter order, 6 dB per octave each; 0 = off
  int32_t bypass = 1;  // 1 when slope is 0

  // Outside 20..20000 becomes 20, also above the range.
  void SetFs(int32_t value);
  // Outside 1..3 becomes 1.
  void SetType(int32_t value);
  // Negative becomes 0; bypass follows.
  void SetSlope(int32_t value);

  bool operator==(const FilterSettings&) const = default;
};

struct Crossover {
  int32_t bpType = 0;  // 0 none, 1 high-pass, 2 low-pass, 3 both; set only with a type's defaults
  FilterSettings hp;
  FilterSettings lp;

  bool operator==(const Crossover&) const = default;
};

// One output channel. Its bands live in the owning TuningProfile: reach them with BandsOf.
struct ChannelSettings {
  int32_t eqSize = kMaxBands;  // number of bands; never read past the channel's capacity
  float gain = 0.0f;           // dB, -60.0 .. 0.0
  int32_t mute = 0;
  float delay = 0.0f;  // ms, 0.0 .. 15.0
  int32_t phase = 0;   // 1 = polarity reversed
  uint8_t bypass = 1;  // 1 = EQ bypassed: every band counts as 0 dB
  Crossover crossover;

  // To the nearest end of -60..0 dB and 0..15 ms (not a number: 0).
  void SetGain(float value);
  void SetDelay(float value);

  bool operator==(const ChannelSettings&) const = default;
};

using ChannelMasks = std::array<int32_t, kChannelCount>;

// The processor's settings of one scene. A default-constructed profile holds the defaults.
struct TuningProfile {
  TuningProfile();

  int32_t model = -1;  // from the handshake; -1 = none yet
  int32_t mainVersion = -1;
  int32_t slaveVersion = -1;
  int32_t source = 0;       // InputSource index
  int32_t mainVolume = -5;  // dB
  int32_t subVolume = 0;
  int32_t mainVolumeMute = 0;
  std::array<ChannelSettings, kChannelCount> channels;
  // Per source, per output: bit i set = input i + 1 mixed into the output.
  std::array<ChannelMasks, kSourceCount> inputs;
  // Per source, per input, per output.
  std::array<std::array<std::array<int32_t, kChannelCount>, kMixInputCount>, kSourceCount> inputMixTrim;
  std::array<std::array<std::array<int32_t, kChannelCount>, kMixInputCount>, kSourceCount> inputMixPhase;
  std::array<int32_t, kChannelCount> outputs;          // ChannelType code of each output
  std::array<int32_t, kChannelCount> linkOutputs;      // partner output index, -1 = none
  std::array<int32_t, kChannelCount> showChEqualizer;  // 1 = draw the channel's curve
  int32_t currChannel = 0;
  int32_t linkMode = 0;
  int32_t lockMode = 0;
  int32_t inputThreshold = -60;  // dB
  int32_t powerOffTime = 0;
  // Indexed by the KTV parameter id 1..10; entry 0 is unused.
  std::array<int32_t, kKtvParameterCount + 1> ktvValues;
  // The link pairs as the processor reports them, one a slot: the output copied from in the high
  // nibble, the output copied to in the low one; kNoLinkPair marks an empty slot.
  std::array<uint8_t, kLinkPairSlots> linkPairs;
  // Kept by the tool only: the distance from each output's speaker to the listening position in
  // cm (0 = not measured, or no speaker) and the cabin temperature in degrees Celsius, from which
  // the time alignment sets the delays.
  std::array<float, kChannelCount> speakerDistance{};
  float cabinTemperature = kDefaultCabinTemperature;
  // Bands of channels 1-6 (31 each), then of channels 7-8 (11 each).
  std::array<EqBand, kBandStorageSize> bandStorage;

  // Field by field, band storage included (a round trip through a file compares equal).
  bool operator==(const TuningProfile&) const = default;
};

// Every field to its default, the crossovers from the default speaker types, all bands.
void ResetProfile(TuningProfile& profile);

// How many bands channel ch can hold (31 or 11); a channel outside 0..7 is taken as channel 0.
int BandCapacityOf(int ch);

// Channel ch's bands: eqSize of them, never more than the channel holds. A channel outside 0..7
// gives channel 0's bands.
std::span<EqBand> BandsOf(TuningProfile& profile, int ch);
std::span<const EqBand> BandsOf(const TuningProfile& profile, int ch);

// Default routing mask of output ch under source (0 outside the tables).
int32_t DefaultInputMask(int source, int ch);

// Band i reset to the graphic EQ defaults (gain 0, Q 5.8, its frequency, enabled).
EqBand DefaultBand(int i);

}  // namespace tuning
