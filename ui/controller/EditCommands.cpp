/*
 * Builds device commands from the settings in a tuning profile and hands them to the link. A
 * typical method checks its indexes, reads the value from the profile, converts it to the width
 * the command takes and returns the link's result as a bool. Change picks the method for one
 * SettingChange, and Changes runs it over the list that DiffSettings makes from two profiles. The
 * object holds nothing but a reference to the link, which must outlive it.
 */
#include "ui/controller/EditCommands.h"

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"

namespace {

// The live settings; a command for one output names it as the first and the last of its range.
constexpr uint8_t kLive = 0;
// Fills the source argument of commands whose setting belongs to no source; Mix and MixLevel pass
// a real one instead.
constexpr uint8_t kNoSource = 0;

// Keeps the low eight bits only, so 256 becomes 0 and -1 becomes 255. Indexes therefore have to be
// checked before they are narrowed, or a bad one would address another output.
uint8_t U8(int v) {
  return static_cast<uint8_t>(v);
}

}  // namespace

bool EditCommands::Band(const tuning::TuningProfile& p, int ch, int band) {
  if (!tuning::IsValidChannel(ch)) return false;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(p, ch);
  // Two upper limits apply, the number of bands this output has and kMaxBands, and the smaller one
  // decides. The test has to come before bands[band], which checks nothing itself.
  if (band < 0 || band >= static_cast<int>(bands.size()) || band >= tuning::kMaxBands) return false;
  const tuning::EqBand& b = bands[band];
  // A band switched off plays flat: the processor gets gain 0, the model keeps the gain.
  return static_cast<bool>(mLink.EQ_Ctrl(kLive, kNoSource, U8(ch), U8(band), static_cast<uint16_t>(b.freq), b.eqFactor,
                                         b.enable != 0 ? b.eqGain : 0.0f, false));
}

bool EditCommands::Bypass(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  // The one-value span below points at this local copy, so it is valid only until the method
  // returns. The other single-output commands that pass a span work the same way.
  const uint8_t v = p.channels[ch].bypass;
  return static_cast<bool>(mLink.PEQ_Bypass_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&v, 1), false));
}

bool EditCommands::Filter(const tuning::TuningProfile& p, int ch, bool highPass) {
  if (!tuning::IsValidChannel(ch)) return false;
  // One flag picks both the settings read here and the filter number sent below; the two choices
  // must stay in step.
  const tuning::FilterSettings& f = highPass ? p.channels[ch].crossover.hp : p.channels[ch].crossover.lp;
  // Filter 2 is the high-pass, 1 the low-pass.
  return static_cast<bool>(mLink.Filter_Ctrl(kLive, kNoSource, U8(ch), highPass ? 2 : 1, static_cast<uint16_t>(f.fs),
                                             U8(f.slope), U8(f.type), false));
}

bool EditCommands::Level(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  // The processor takes the level as an attenuation.
  const float trim = -p.channels[ch].gain;
  // A gain of -6 goes out as 6, and a gain of 3 as -3.
  return static_cast<bool>(mLink.Trim_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&trim, 1), false));
}

// Sends one command for the range from output 0 to the last, with one value per output in channel
// order. The sign is turned as in Level, so a change to that encoding has to be made in both.
bool EditCommands::Levels(const tuning::TuningProfile& p) {
  std::array<float, tuning::kChannelCount> trims{};
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) trims[ch] = -p.channels[ch].gain;
  return static_cast<bool>(mLink.Trim_Ctrl(kLive, kNoSource, 0, tuning::kChannelCount - 1, trims, false));
}

bool EditCommands::Delay(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  const float delay = p.channels[ch].delay;
  return static_cast<bool>(mLink.Delay_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&delay, 1), false));
}

bool EditCommands::Mute(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  const uint8_t v = p.channels[ch].mute;
  return static_cast<bool>(mLink.Mute_Ch_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&v, 1), false));
}

bool EditCommands::Phase(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  const uint8_t v = p.channels[ch].phase;
  return static_cast<bool>(mLink.Phase_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&v, 1), false));
}

bool EditCommands::OutputType(const tuning::TuningProfile& p, int ch) {
  if (!tuning::IsValidChannel(ch)) return false;
  // A type the tables do not know is sent as 0, whereas an unknown channel sends nothing.
  const uint8_t v = U8(tuning::IsValidType(p.outputs[ch]) ? p.outputs[ch] : 0);
  return static_cast<bool>(mLink.CH_Type_Ctrl(kLive, kNoSource, U8(ch), U8(ch), std::span(&v, 1), false));
}

bool EditCommands::Mix(const tuning::TuningProfile& p, int source, int ch) {
  // Both indexes are checked before they reach the array below.
  if (!tuning::IsValidChannel(ch) || !tuning::IsValidSource(source)) return false;
  const auto mask = static_cast<uint16_t>(p.inputs[source][ch]);
  return static_cast<bool>(mLink.Mix_Ch_Ctrl(kLive, U8(source), U8(ch), U8(ch), std::span(&mask, 1), false));
}

bool EditCommands::MixLevel(const tuning::TuningProfile& p, int source, int input, int ch) {
  if (!tuning::IsValidChannel(ch) || !tuning::IsValidSource(source) || input < 0 || input >= tuning::kMixInputCount)
    return false;
  // The trim is signed: values from -128 to 127 survive the cast.
  const auto v = static_cast<int8_t>(p.inputMixTrim[source][input][ch]);
  return static_cast<bool>(
      mLink.Input_Mix_Trim_Ctrl(kLive, U8(source), U8(input), U8(ch), U8(ch), std::span(&v, 1), false));
}

bool EditCommands::ResetEq(std::span<const uint8_t> channels) {
  // The whole list is checked before anything is sent, so one bad channel means that no output is
  // reset. An empty list is refused as well.
  for (uint8_t ch : channels)
    if (!tuning::IsValidChannel(ch)) return false;
  if (channels.empty()) return false;
  mLink.PEQ_Reset_Ctrl(kLive, kNoSource, channels, false);
  return true;
}

bool EditCommands::Lock(const tuning::TuningProfile& p) {
  // Only a lockMode of 1 counts as locked; any other value goes out as 0. Link treats linkMode
  // alike.
  return static_cast<bool>(mLink.CH_Lock_Ctrl(kLive, U8(p.lockMode == 1 ? 1 : 0), false));
}

bool EditCommands::Link(const tuning::TuningProfile& p, std::span<const device::ChannelPair> copies) {
  return static_cast<bool>(mLink.CH_Link_Ctrl(kLive, U8(p.linkMode == 1 ? 1 : 0), copies, false));
}

std::vector<device::ChannelPair> EditCommands::LinkedPairs(const tuning::TuningProfile& p) {
  std::vector<device::ChannelPair> pairs;
  if (p.linkMode != 1) return pairs;
  for (int i = 0; i < tuning::kChannelCount; ++i) {
    const int partner = p.linkOutputs[i];
    // The partner is checked first because it indexes the outputs. Comparing the types keeps one
    // direction of a link: if outputs 2 and 3 name each other with types 1 and 4, the result is
    // {2, 3} alone, since 4 < 1 fails. Equal types give no pair.
    if (tuning::IsValidChannel(partner) && p.outputs[i] < p.outputs[partner]) pairs.push_back({U8(i), U8(partner)});
  }
  return pairs;
}

bool EditCommands::Source(const tuning::TuningProfile& p) {
  // The profile holds a position in kInputSources, not the device's own code, so it must be valid
  // before the lookup.
  if (!tuning::IsValidSource(p.source)) return false;
  return static_cast<bool>(mLink.Source_Switch_Ctrl(tuning::kInputSources[p.source].deviceCode, false));
}

bool EditCommands::MainVolume(const tuning::TuningProfile& p) {
  // A volume of 0 goes out as 6, and -60 as 66. The result is a signed byte, so volumes below -121
  // would not fit.
  return static_cast<bool>(mLink.Main_Volume_Ctrl(MainVolumeOnWire(p.mainVolume), false));
}

bool EditCommands::MainMute(const tuning::TuningProfile& p) {
  return static_cast<bool>(mLink.Mute_Ctrl(U8(p.mainVolumeMute != 0 ? 1 : 0), false));
}

bool EditCommands::Ktv(const tuning::TuningProfile& p, int id) {
  if (id < 1 || id > tuning::kKtvParameterCount) return false;
  // The values are indexed by the id itself, starting at 1, so element 0 is never read here.
  const int v = p.ktvValues[id];
  const uint8_t byte = U8(v);
  switch (id) {
    case 1:
      return static_cast<bool>(mLink.KTV_Mic_Vol_Ctrl(byte, false));
    case 2:
      return static_cast<bool>(mLink.KTV_Music_Vol_Ctrl(byte, false));
    case 3:
      return static_cast<bool>(mLink.KTV_Howling_Ctrl(byte, false));
    case 4:
      return static_cast<bool>(mLink.KTV_Echo_Level_Ctrl(byte, false));
    case 5:
      // The echo delay is taken from v and not from the byte: 300 stays 300 in 16 bits but would
      // be 44 in eight.
      return static_cast<bool>(mLink.KTV_Echo_Delay_Ctrl(static_cast<uint16_t>(v), false));
    case 6:
      return static_cast<bool>(mLink.KTV_Reverb_Level_Ctrl(byte, false));
    case 7:
      return static_cast<bool>(mLink.KTV_Reverb_Time_Ctrl(byte, false));
    case 8:
      return static_cast<bool>(mLink.KTV_Voice_Changer_Ctrl(byte, false));
    case 9:
      // The bass and treble gains are signed, unlike the parameters above.
      return static_cast<bool>(mLink.KTV_Bass_Gain_Ctrl(static_cast<int8_t>(v), false));
    // The range check at the top leaves only ids above 9 for this case.
    default:
      return static_cast<bool>(mLink.KTV_Treble_Gain_Ctrl(static_cast<int8_t>(v), false));
  }
}

bool EditCommands::NoiseThreshold(const tuning::TuningProfile& p) {
  return static_cast<bool>(mLink.Input_Ch_Threshold_Ctrl(static_cast<int8_t>(p.inputThreshold), false));
}

bool EditCommands::PowerOffTime(const tuning::TuningProfile& p) {
  return static_cast<bool>(mLink.Set_Power_Off_Time(static_cast<uint16_t>(p.powerOffTime), false));
}

// The change only says which setting to send; the value is read from `to`. What index means
// depends on the kind: a band, a source, a packed source and input, or a KTV id.
bool EditCommands::Change(const tuning::TuningProfile& to, const SettingChange& c) {
  using Kind = SettingChange::Kind;
  switch (c.kind) {
    case Kind::kBand:
      return Band(to, c.ch, c.index);
    case Kind::kBypass:
      return Bypass(to, c.ch);
    case Kind::kHighPass:
    case Kind::kLowPass:
      return Filter(to, c.ch, c.kind == Kind::kHighPass);
    case Kind::kLevel:
      return Level(to, c.ch);
    case Kind::kDelay:
      return Delay(to, c.ch);
    case Kind::kMute:
      return Mute(to, c.ch);
    case Kind::kPhase:
      return Phase(to, c.ch);
    case Kind::kType:
      return OutputType(to, c.ch);
    case Kind::kMix:
      return Mix(to, c.index, c.ch);
    case Kind::kMixTrim:
      // Undoes the packing done in DiffSettings: with 8 inputs per source, index 19 is source 2,
      // input 3.
      return MixLevel(to, c.index / tuning::kMixInputCount, c.index % tuning::kMixInputCount, c.ch);
    case Kind::kLock:
      return Lock(to);
    case Kind::kLink:
      // The settings themselves are sent as changes of their own, so the processor's copy of
      // each pair changes nothing; the pairs tell it which outputs move together from now on.
      return Link(to, LinkedPairs(to));
    case Kind::kSource:
      return Source(to);
    case Kind::kMainVolume:
      return MainVolume(to);
    case Kind::kMainMute:
      return MainMute(to);
    case Kind::kKtv:
      return Ktv(to, c.index);
    case Kind::kNoiseThreshold:
      return NoiseThreshold(to);
    case Kind::kPowerOffTime:
      return PowerOffTime(to);
  }
  // Each kind returns inside the switch, so only a value outside the enum gets here. Leaving out a
  // default lets the compiler warn when a new kind has no case.
  return false;
}

size_t EditCommands::Changes(const tuning::TuningProfile& from, const tuning::TuningProfile& to, bool& ok) {
  const std::vector<SettingChange> changes = DiffSettings(from, to);
  ok = true;
  // Change stands left of && so that it runs even after an earlier failure. The other way round,
  // the first failure would keep the remaining settings from being sent.
  for (const SettingChange& c : changes) ok = Change(to, c) && ok;
  DebugLogA("%zu settings sent to bring the processor along\n", changes.size());
  // This counts the settings that differ, including those whose command failed; ok carries the
  // failure.
  return changes.size();
}
