/*
 * Checks and changes speaker assignments in a TuningProfile, copies settings between channels and
 * prepares a channel for the response math. The assignment and link helpers scan the outputs
 * against the speaker-type table, and the link helpers pair channels through MirrorType. For a
 * curve, the bands are first converted into caller-owned storage, which the math then reads
 * through a span.
 */
#include "tuning/ModelHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"

namespace tuning {

bool IsFlatEq(std::span<const EqBand> bands) {
  float sum = 0.0f;
  // Absolute values keep a +3 dB and a -3 dB band from cancelling out. Disabled bands count too,
  // and an empty span is flat.
  for (const EqBand& b : bands) sum += std::fabs(b.eqGain);
  return sum < 0.01f;
}

bool IsTypeAssigned(const TuningProfile& profile, int type) {
  return std::find(profile.outputs.begin(), profile.outputs.end(), type) != profile.outputs.end();
}

bool CanAssignType(const TuningProfile& profile, int type, int ch) {
  if (!IsValidType(type)) return false;
  const ChannelType& wanted = kChannelTypes[type];
  for (int other = 0; other < kChannelCount; ++other) {
    if (other == ch) continue;
    const ChannelType& held = ChannelTypeOf(profile.outputs[other]);
    // With type 1 (mask 4) held elsewhere, type 4 (mask 6) is refused as 4 & 6 = 4, but type 3
    // (mask 1) fits. Code 0 has mask 0 and so cannot clash.
    if (held.group == wanted.group && (held.bandMask & wanted.bandMask) != 0) return false;
  }
  return true;
}

bool HasLinkablePair(const TuningProfile& profile) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const int mirror = MirrorType(profile.outputs[ch]);
    if (mirror == 0) continue;
    for (int other = 0; other < kChannelCount; ++other) {
      if (other == ch || profile.outputs[other] != mirror) continue;
      if (IsFirstHalf(other) == IsFirstHalf(ch)) return true;
      break;  // only the first holder of the mirror counts
    }
  }
  return false;
}

void ComputeLinkOutputs(TuningProfile& profile) {
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // Cleared first, so a channel that has lost its partner does not keep an old link.
    profile.linkOutputs[ch] = -1;
    const int mirror = MirrorType(profile.outputs[ch]);
    if (mirror == 0) continue;
    for (int other = 0; other < kChannelCount; ++other) {
      if (other != ch && IsFirstHalf(other) == IsFirstHalf(ch) && profile.outputs[other] == mirror) {
        profile.linkOutputs[ch] = other;
        break;
      }
    }
  }
}

// Going from an 11-band channel to a 31-band one, the target's bands 12 to 31 keep their values.
bool CopyChannelSettings(TuningProfile& profile, int from, int to) {
  if (!IsValidChannel(from) || !IsValidChannel(to)) return false;
  DebugLogA("copy out config from %d to %d\n", from, to);
  const std::span<const EqBand> source = BandsOf(std::as_const(profile), from);
  const std::span<EqBand> target = BandsOf(profile, to);
  // Channels 1-6 hold 31 bands and 7-8 only 11: copy what both have.
  std::copy_n(source.begin(), std::min(source.size(), target.size()), target.begin());
  const ChannelSettings& src = profile.channels[from];
  ChannelSettings& dst = profile.channels[to];
  for (auto [s, d] :
       {std::pair{&src.crossover.hp, &dst.crossover.hp}, std::pair{&src.crossover.lp, &dst.crossover.lp}}) {
    d->SetType(s->type);
    d->SetFs(s->fs);
    d->SetSlope(s->slope);
  }
  dst.bypass = src.bypass;
  dst.gain = src.gain;
  return true;
}

namespace {

dspmath::CrossoverFilter FilterInputOf(const FilterSettings& f) {
  return {f.fs, f.type, f.slope, f.bypass != 0};
}

}  // namespace

// The result's bands point into storage, so storage must outlive it. An invalid ch takes its
// filters and bypass from channel 0.
dspmath::ChannelCurveInput ChannelCurveInputOf(const TuningProfile& profile, int ch,
                                               std::span<dspmath::PeakingBand, kMaxBands> storage) {
  const std::span<const EqBand> bands = BandsOf(profile, ch);
  for (size_t i = 0; i < bands.size(); ++i) {
    storage[i] = {bands[i].freq, bands[i].eqGain, bands[i].eqFactor, bands[i].enable != 0};
  }
  const ChannelSettings& channel = profile.channels[IsValidChannel(ch) ? ch : 0];
  dspmath::ChannelCurveInput input;
  input.hp = FilterInputOf(channel.crossover.hp);
  input.lp = FilterInputOf(channel.crossover.lp);
  input.eqBypass = channel.bypass != 0;
  // Only the entries filled above are exposed; the rest of storage may be uninitialised.
  input.bands = storage.first(bands.size());
  return input;
}

bool ComputeChannelCurve(const TuningProfile& profile, int ch, dspmath::Curve& freq, dspmath::Curve& total) {
  if (!IsValidChannel(ch)) return false;
  std::array<dspmath::PeakingBand, kMaxBands> storage;
  return dspmath::ChannelResponseCurve(ChannelCurveInputOf(profile, ch, storage), freq, total);
}

}  // namespace tuning
