#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/DspDevice.h"
#include "tuning/TuningProfile.h"
#include "ui/controller/EditHistory.h"

// The edit commands: each turns one setting of the model into the command that gives the
// processor's live settings the same value, queued (the command queue keeps one value per target,
// so a drag never backs up). The model is the truth: every command is built from the profile it
// is given, never from a control. Every encoding of a setting for the wire lives here once (the
// level as an attenuation, the master volume as its offset, a band switched off as gain 0).
//
// A channel, band, source, input or parameter the tables do not have sends nothing and returns
// false. Without an open link the queue drops the command; that is not counted as a failure by
// the callers (an edit made offline is the tool's alone until a processor takes it).
//
// Needs no window: a test drives it over a fake transport or the virtual processor.
class EditCommands {
 public:
  explicit EditCommands(device::DspDevice& link) : mLink(link) {}

  // --- one output channel ---
  bool Band(const tuning::TuningProfile& p, int ch, int band);
  bool Bypass(const tuning::TuningProfile& p, int ch);
  bool Filter(const tuning::TuningProfile& p, int ch, bool highPass);
  bool Level(const tuning::TuningProfile& p, int ch);
  bool Delay(const tuning::TuningProfile& p, int ch);
  bool Mute(const tuning::TuningProfile& p, int ch);
  bool Phase(const tuning::TuningProfile& p, int ch);
  bool OutputType(const tuning::TuningProfile& p, int ch);
  // The routing mask of output ch from source.
  bool Mix(const tuning::TuningProfile& p, int source, int ch);
  // The level of input (0-based) of source into output ch.
  bool MixLevel(const tuning::TuningProfile& p, int source, int input, int ch);
  // The EQ of these outputs back to its defaults (the processor resets them itself).
  bool ResetEq(std::span<const uint8_t> channels);

  // --- every output at once ---
  bool Levels(const tuning::TuningProfile& p);

  // --- the unit ---
  bool Lock(const tuning::TuningProfile& p);
  // The link mode with the pairs the processor copies (from, to); no pairs: only the mode.
  bool Link(const tuning::TuningProfile& p, std::span<const device::ChannelPair> copies);
  bool Source(const tuning::TuningProfile& p);
  bool MainVolume(const tuning::TuningProfile& p);
  bool MainMute(const tuning::TuningProfile& p);
  // KTV parameter id (1..tuning::kKtvParameterCount).
  bool Ktv(const tuning::TuningProfile& p, int id);
  bool NoiseThreshold(const tuning::TuningProfile& p);
  bool PowerOffTime(const tuning::TuningProfile& p);

  // The pairs of linked outputs as the model holds them, left output first: what the link
  // command names so that the processor knows which outputs move together.
  static std::vector<device::ChannelPair> LinkedPairs(const tuning::TuningProfile& p);

  // What the processor needs to go from `from` to `to`: one command per setting that differs
  // (DiffSettings), each built from `to`. Returns how many settings were sent; ok is false when
  // a command could not be queued.
  size_t Changes(const tuning::TuningProfile& from, const tuning::TuningProfile& to, bool& ok);
  // One setting of `to`.
  bool Change(const tuning::TuningProfile& to, const SettingChange& change);

  // The master volume as the processor takes it: 6 minus the volume in dB.
  static int8_t MainVolumeOnWire(int volumeDb) { return static_cast<int8_t>(kMainVolumeOffset - volumeDb); }
  static constexpr int kMainVolumeOffset = 6;

 private:
  device::DspDevice& mLink;
};
