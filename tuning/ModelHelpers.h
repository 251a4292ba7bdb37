#pragma once

// Small operations over a TuningProfile shared by the controller, the reply handlers and the
// profile files. Channel indices and type codes may come from the processor or a file: out of
// range ones are refused or taken as the helpers below say, never used to index.

#include "dspmath/ResponseMath.h"
#include "tuning/TuningProfile.h"

namespace tuning {

inline bool IsValidChannel(int ch) {
  return ch >= 0 && ch < kChannelCount;
}

// Whether channel ch is among outputs 1-6 (first half) or 7-8 (second half).
inline bool IsFirstHalf(int ch) {
  return ch < kWideChannels;
}

// Some output holds this type.
bool IsTypeAssigned(const TuningProfile& profile, int type);

// False when another channel than ch holds a type of the same speaker position whose band mask
// overlaps type's; code 0 is always assignable, a code outside 0..24 never.
bool CanAssignType(const TuningProfile& profile, int type, int ch);

// For each channel whose type has a mirror, the first other channel holding the mirror type:
// true as soon as such a pair lies within one half of the outputs.
bool HasLinkablePair(const TuningProfile& profile);

// linkOutputs[ch] := the lowest other channel in ch's half holding the mirror of ch's type, or -1.
void ComputeLinkOutputs(TuningProfile& profile);

// Copies bands (as many as both channels hold), the crossover filters (through the setters) and
// the channel's EQ bypass and gain from channel `from` to channel `to`. bpType, mute, delay and
// phase stay. False, and nothing changes, for a channel outside 0..7.
bool CopyChannelSettings(TuningProfile& profile, int from, int to);

// Whether bands play flat: their absolute gains sum below 0.01 dB.
bool IsFlatEq(std::span<const EqBand> bands);

// The inputs of the response math for channel ch; bands points into storage (at least
// kMaxBands entries).
dspmath::ChannelCurveInput ChannelCurveInputOf(const TuningProfile& profile, int ch,
                                               std::span<dspmath::PeakingBand, kMaxBands> storage);

// Channel ch's displayed curve: freq receives the standard grid, total the crossover plus bands.
// A channel without bands (or outside 0..7) leaves both arrays alone and gives false.
bool ComputeChannelCurve(const TuningProfile& profile, int ch, dspmath::Curve& freq, dspmath::Curve& total);

}  // namespace tuning
