/*
 * Builds default profiles, keeps edited values in range and gives access to each channel's bands.
 * The bands of all channels share one array, so the constructor and the band spans must both place
 * a channel through BandOffsetOf. Reads go through BandsOf, which limits the stored band count to
 * what the channel holds.
 */
#include "tuning/TuningProfile.h"

#include <cmath>

#include "tuning/CodeTables.h"

namespace tuning {

namespace {

// Routing out of the box: the analogue sources (4, 5) feed outputs 1-4 from inputs 1-4, the
// others only have a left and a right input.
constexpr ChannelMasks kAnalogueRouting = {1, 2, 4, 8, 3, 3, 1, 2};
// A mask of 3 sets bits 0 and 1, so outputs 5 and 6 mix both inputs, while 1 and 2 pick a single
// one.
constexpr ChannelMasks kStereoRouting = {1, 2, 1, 2, 3, 3, 1, 2};

constexpr int kDefaultMixTrim = 100;
constexpr int32_t kDefaultKtvLevel = 60;

// Index 7 starts at 6 * 31 + 1 * 11 = 197 and its 11 bands end at 207, the last slot of the
// storage.
constexpr int BandOffsetOf(int ch) {
  return ch < kWideChannels ? ch * kMaxBands : kWideChannels * kMaxBands + (ch - kWideChannels) * kSmallBands;
}

int ValidChannelOrFirst(int ch) {
  return ch >= 0 && ch < kChannelCount ? ch : 0;
}

template <typename Band, typename Profile>
std::span<Band> BandsIn(Profile& profile, int ch) {
  ch = ValidChannelOrFirst(ch);
  const int capacity = BandCapacityOf(ch);
  const int32_t size = profile.channels[ch].eqSize;
  // eqSize is a plain field that can hold any number; without this limit a span could run into the
  // next channel's bands or past the storage.
  const int count = size < 0 ? 0 : (size > capacity ? capacity : size);
  return std::span<Band>(profile.bandStorage.data() + BandOffsetOf(ch), count);
}

float Clamped(float value, float lo, float hi, float fallback) {
  // Not-a-number compares false with both limits and would otherwise pass through unchanged.
  if (std::isnan(value)) return fallback;
  return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace

void EqBand::SetGain(float value) {
  eqGain = Clamped(value, kMinBandGain, kMaxBandGain, 0.0f);
}

void EqBand::SetFactor(float value) {
  eqFactor = Clamped(value, kMinBandQ, kMaxBandQ, kDefaultBandQ);
}

void EqBand::SetFreq(int32_t value) {
  freq = value < kMinFrequency ? kMinFrequency : (value > kMaxFrequency ? kMaxFrequency : value);
}

void ChannelSettings::SetGain(float value) {
  gain = Clamped(value, kMinChannelGain, kMaxChannelGain, 0.0f);
}

void ChannelSettings::SetDelay(float value) {
  delay = Clamped(value, 0.0f, kMaxDelayMs, 0.0f);
}

void FilterSettings::SetFs(int32_t value) {
  fs = value >= 20 && value <= 20000 ? value : 20;
}

void FilterSettings::SetType(int32_t value) {
  type = value >= 1 && value <= 3 ? value : 1;
}

void FilterSettings::SetSlope(int32_t value) {
  slope = value < 0 ? 0 : value;
  bypass = slope == 0 ? 1 : 0;
}

TuningProfile::TuningProfile() {
  // Must come before the loop, which takes each crossover's defaults from the output's speaker
  // type.
  outputs = kDefaultOutputs;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    ChannelSettings& channel = channels[ch];
    channel = ChannelSettings{};
    // Replaces the struct's default of 31, which is too many for the last two channels.
    channel.eqSize = BandCapacityOf(ch);
    channel.crossover = CrossoverDefaults(outputs[ch]);
    for (int i = 0; i < channel.eqSize; ++i) bandStorage[BandOffsetOf(ch) + i] = DefaultBand(i);
  }
  for (int source = 0; source < kSourceCount; ++source) {
    for (int ch = 0; ch < kChannelCount; ++ch) inputs[source][ch] = DefaultInputMask(source, ch);
    for (auto& perInput : inputMixTrim[source]) perInput.fill(kDefaultMixTrim);
    for (auto& perInput : inputMixPhase[source]) perInput.fill(0);
  }
  linkOutputs.fill(-1);
  linkPairs.fill(kNoLinkPair);
  showChEqualizer.fill(0);
  ktvValues.fill(0);
  ktvValues[1] = kDefaultKtvLevel;
  ktvValues[2] = kDefaultKtvLevel;
}

void ResetProfile(TuningProfile& profile) {
  // Also clears what is not a sound setting: model and versions, speaker distances and cabin
  // temperature.
  profile = TuningProfile();
}

int BandCapacityOf(int ch) {
  return ValidChannelOrFirst(ch) < kWideChannels ? kMaxBands : kSmallBands;
}

std::span<EqBand> BandsOf(TuningProfile& profile, int ch) {
  return BandsIn<EqBand>(profile, ch);
}

std::span<const EqBand> BandsOf(const TuningProfile& profile, int ch) {
  return BandsIn<const EqBand>(profile, ch);
}

int32_t DefaultInputMask(int source, int ch) {
  if (!IsValidSource(source) || ch < 0 || ch >= kChannelCount) return 0;
  return source == 4 || source == 5 ? kAnalogueRouting[ch] : kStereoRouting[ch];
}

EqBand DefaultBand(int i) {
  EqBand band;
  band.freq = i >= 0 && i < kMaxBands ? kGeqFrequencies[i] : kGeqFrequencies[0];
  return band;
}

}  // namespace tuning
