// The channel strips' edits (level, delay, mute, phase), the master volume and mute, the delay
// unit and the pop-up delay slider. Levels follow the link partner and pair the subwoofers;
// delay, mute and phase belong to the edited channel alone.
#include <algorithm>
#include <cmath>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditRules.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenRules.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

constexpr int kLeftSubwoofer = 22;
constexpr int kRightSubwoofer = 23;
// The level that the off text stands for in both volume edits; each edit still clamps it to its
// own range.
constexpr int kOffDb = -60;
constexpr int kDelayStepUs = screen_rules::kDelayStepUs;
constexpr int kMaxCm = 519;  // 15 ms
constexpr int kMaxInch = 204;

// Gives the other subwoofer's type, or 0 for any other type; CommitLevel takes 0 to mean that no
// channel shares the level.
int PairedTypeOf(int type) {
  if (type == kLeftSubwoofer) return kRightSubwoofer;
  if (type == kRightSubwoofer) return kLeftSubwoofer;
  return 0;
}

}  // namespace

// Accepts both the raw language key and its translation, as the edit may hold either. Only the
// translated comparison ignores surrounding spaces.
bool EqualizerManager::IsOffText(const QString& text) const {
  const QString off = QStringLiteral("${off}");
  return text == off || text.trimmed() == LanguageManager::Instance().Resolve(off);
}

// The common end of the channel level edits: stores the gain in the channel, its link partner and
// the channels of the paired subwoofer type, redraws their strips, then sends. The model is
// complete before the first send, so no message goes out from a half-updated profile.
void EqualizerManager::CommitLevel(int ch, float db) {
  tuning::TuningProfile& live = Model().live;
  if (!tuning::IsValidChannel(ch)) return;
  // Rounds to tenths of a dB before clamping, so -12.34 becomes -12.3 and the limits themselves
  // stay exact.
  const float v = std::clamp(std::round(db * 10.0f) / 10.0f, tuning::kMinChannelGain, tuning::kMaxChannelGain);
  live.channels[ch].SetGain(v);
  RenderStrip(ch);
  const int partner = PartnerOf(ch);
  if (partner >= 0) {
    live.channels[partner].SetGain(v);
    RenderStrip(partner);
  }
  const int paired = PairedTypeOf(live.outputs[ch]);
  std::vector<int> pairedChannels;
  if (paired != 0) {
    for (int c = 0; c < tuning::kChannelCount; ++c) {
      if (c == ch || live.outputs[c] != paired) continue;
      live.channels[c].SetGain(v);
      RenderStrip(c);
      pairedChannels.push_back(c);
    }
  }
  mSend.Level(Model().live, ch);
  if (partner >= 0) {
    mSend.Level(Model().live, partner);
    return;
  }
  for (int c : pairedChannels) mSend.Level(Model().live, c);
}

// Reads the typed level as whole dB and leaves storing, linking and sending to CommitLevel.
void EqualizerManager::SetChVolumeEdit(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  MainControls::Channel& c = mC.channels[ch];
  if (c.volumeEdit == nullptr) return;
  const QString text = c.volumeEdit->GetText();
  const int typed = IsOffText(text) ? kOffDb : LeadingInt(text);
  // The rule's limits are in tenths of a dB, the typed value in dB, hence the division by 10.
  const int v = std::clamp(typed, screen_rules::kChannelLevelTenths.min / 10, screen_rules::kChannelLevelTenths.max / 10);
  DebugLog(L"on ch %d volume edit change to %.1f dB\n", ch, static_cast<double>(v));
  CommitLevel(ch, static_cast<float>(v));
  RenderStrip(ch);
}

void EqualizerManager::SetChVolumeSlider(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  MainControls::Channel& c = mC.channels[ch];
  if (c.volumeSlider == nullptr) return;
  // Moving a strip's slider also makes its channel the current one, before the level changes.
  if (ch != Model().live.currChannel) SetCurChannelChange(ch);
  // The slider counts tenths of a dB: a position of -125 is -12.5 dB.
  const int value = screen_rules::kChannelLevelTenths.Clamp(c.volumeSlider->GetValue());
  const float v = static_cast<float>(value) / 10.0f;
  DebugLog(L"set channel %d volume to %.1fdB\n", ch, static_cast<double>(v));
  if (PartnerOf(ch) >= 0) DebugLog(L"set link slider %d\n", value);
  CommitLevel(ch, v);
}

// Steps the level by 1 dB, which is 10 tenths. Near a limit the step is cut short: from 0.4 dB
// below the maximum, a step up moves just those 0.4 dB.
void EqualizerManager::SetChVolumeUp(int ch, bool up) {
  DebugLog(L"SetChVolumeUp %d \n", ch);
  if (!tuning::IsValidChannel(ch)) return;
  if (ch != Model().live.currChannel) SetCurChannelChange(ch);
  // Rounded, not truncated: a gain such as -12.3 has no exact float form, and cutting off its
  // fraction could lose a tenth on each click.
  const int tenths = static_cast<int>(std::lround(Model().live.channels[ch].gain * 10.0f));
  const int next = screen_rules::kChannelLevelTenths.Clamp(tenths + (up ? 10 : -10));
  // Already at the limit: nothing is redrawn or sent.
  if (next == tenths) return;
  CommitLevel(ch, static_cast<float>(next) / 10.0f);
}

// The common end of the master volume edits. It clamps here, so the slider's handler can pass its
// raw position.
void EqualizerManager::CommitMainVolume(int value) {
  tuning::TuningProfile& live = Model().live;
  live.mainVolume = screen_rules::kMainVolumeDb.Clamp(value);
  RenderMaster();
  mSend.MainVolume(live);
}

void EqualizerManager::SetMainVolumeEdit() {
  if (mC.mainVolumeEdit == nullptr) return;
  const QString text = mC.mainVolumeEdit->GetText();
  const int v = screen_rules::kMainVolumeDb.Clamp(IsOffText(text) ? kOffDb : LeadingInt(text));
  DebugLog(L"on main volume edit change to %d dB\n", v);
  CommitMainVolume(v);
}

void EqualizerManager::SetMainVolumeSlider() {
  if (mC.mainVolumeSlider == nullptr) return;
  const int v = mC.mainVolumeSlider->GetValue();
  DebugLog(L"on main volume change to %d dB\n", v);
  CommitMainVolume(v);
}

// Steps by 1 dB and sends nothing when the volume already stands at its limit.
void EqualizerManager::SetMainVolumeUp(bool up) {
  DebugLog(L"SetMainVolumeUp %d \n", up ? 1 : 0);
  const int v = Model().live.mainVolume;
  const int next = screen_rules::kMainVolumeDb.Clamp(v + (up ? 1 : -1));
  if (next == v) return;
  CommitMainVolume(next);
}

// Toggles the mute flag alone; mainVolume keeps its value, so unmuting returns to the same level.
// Any non-zero flag counts as muted.
void EqualizerManager::SetMainMute() {
  tuning::TuningProfile& live = Model().live;
  const uint8_t mute = live.mainVolumeMute != 0 ? 0 : 1;
  live.mainVolumeMute = mute;
  DebugLog(L"set main mute to %d\n", mute);
  RenderMaster();
  mSend.MainMute(live);
}

// Turns the typed number from the unit on show into milliseconds, then stores it in whole
// microseconds. Whatever the unit, the model holds milliseconds.
void EqualizerManager::SetChDelayEdit(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  MainControls::Channel& c = mC.channels[ch];
  if (c.delayEdit == nullptr) return;
  const double typed = edit_rules::LeadingNumber(c.delayEdit->GetText());
  DebugLog(L"channel %d delay edit value %.3f\n", ch, typed);
  double delay = 0.0;
  switch (mDelayUnit) {
    case screen_text::kCm: {
      // Fractions of a centimetre are dropped: 100.9 counts as 100. Clamping before the cast keeps
      // a huge number from overflowing the int.
      const int cm = static_cast<int>(std::clamp(std::trunc(typed), 0.0, static_cast<double>(kMaxCm)));
      // Scales linearly, so that kMaxCm gives exactly kMaxDelayMs.
      delay = cm * static_cast<double>(tuning::kMaxDelayMs) / kMaxCm;
      break;
    }
    case screen_text::kInch: {
      const int in = static_cast<int>(std::clamp(std::trunc(typed), 0.0, static_cast<double>(kMaxInch)));
      // The same scale for inches: 102 of the 204 give half of kMaxDelayMs.
      delay = in * static_cast<double>(tuning::kMaxDelayMs) / kMaxInch;
      break;
    }
    default:
      break;
  }
  // Any other unit is milliseconds and is taken as typed, fractions included; the clamp below
  // bounds it.
  if (mDelayUnit != screen_text::kCm && mDelayUnit != screen_text::kInch) delay = typed;
  // Whole microseconds, as shown and as the processor keeps them.
  const int us = screen_rules::kDelayUs.Clamp(static_cast<int>(std::lround(std::clamp(delay, 0.0, 15.0) * 1000.0)));
  Model().live.channels[ch].SetDelay(static_cast<float>(us / 1000.0));
  RenderStrip(ch);
  mSend.Delay(Model().live, ch);
}

// The slider's position is in microseconds whatever unit the edit shows: 2500 is stored as 2.5 ms.
void EqualizerManager::SetChDelaySlider(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  MainControls::Channel& c = mC.channels[ch];
  if (c.delaySlider == nullptr) return;
  const int us = screen_rules::kDelayUs.Clamp(c.delaySlider->GetValue());
  const float delay = static_cast<float>(us) / 1000.0f;
  DebugLog(L"channel %d delay value %.3f\n", ch, static_cast<double>(delay));
  Model().live.channels[ch].SetDelay(delay);
  RenderStrip(ch);
  mSend.Delay(Model().live, ch);
}

// Steps by kDelayStepUs in integer microseconds, so repeated clicks don't pile up float errors. At
// either end of the range nothing is sent.
void EqualizerManager::SetChDelayUp(int ch, bool up) {
  if (!tuning::IsValidChannel(ch)) return;
  const int us = static_cast<int>(std::lround(Model().live.channels[ch].delay * 1000.0f));
  const int next = screen_rules::kDelayUs.Clamp(us + (up ? kDelayStepUs : -kDelayStepUs));
  if (next == us) return;
  Model().live.channels[ch].SetDelay(static_cast<float>(next) / 1000.0f);
  RenderStrip(ch);
  mSend.Delay(Model().live, ch);
}

// Changes only how delays are shown and typed: the stored delays stay as they are and none is sent
// to the processor.
void EqualizerManager::SetDelayUnit() {
  DebugLog(L"on eq comb_ch_unit valuechanged\n");
  const int unit = mC.delayUnit != nullptr ? mC.delayUnit->GetCurSel() : 0;
  DebugLog(L"value %d\n", unit);
  // A negative index, as from a list with no selection, falls back to the first unit.
  mDelayUnit = std::clamp(unit, 0, 2);
  for (int ch = 0; ch < MainControls::kChannels; ++ch) RenderStrip(ch);
  RenderOutputs();
}

// The slider takes the place of the strip's spacer and its second group of inputs. Hiding first
// keeps at most one slider open, and with an invalid channel the call merely closes the open one.
void EqualizerManager::ShowChDelaySlider(int ch) {
  HideChDelaySlider();
  if (!tuning::IsValidChannel(ch)) return;
  MainControls::Channel& c = mC.channels[ch];
  if (c.empty != nullptr) c.empty->SetVisible(false);
  if (c.inputs456 != nullptr) c.inputs456->SetVisible(false);
  if (c.delaySlider != nullptr) c.delaySlider->SetVisible(true);
}

// Goes through every strip, so no record is needed of which slider is open, and calling it with
// none open does no harm.
void EqualizerManager::HideChDelaySlider() {
  for (MainControls::Channel& c : mC.channels) {
    if (c.delaySlider != nullptr) c.delaySlider->SetVisible(false);
    if (c.empty != nullptr) c.empty->SetVisible(true);
    if (c.inputs456 != nullptr) c.inputs456->SetVisible(true);
  }
}

// Toggles between 0 and 1, any non-zero value counting as muted; the channel's gain is left alone.
void EqualizerManager::SetChMute(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  tuning::ChannelSettings& s = Model().live.channels[ch];
  const uint8_t mute = s.mute != 0 ? 0 : 1;
  s.mute = mute;
  DebugLog(L"channel %d mute seleted %d\n", ch, mute);
  RenderStrip(ch);
  mSend.Mute(Model().live, ch);
}

// Flips the phase flag between 0 and 1 in the same way as SetChMute does for mute.
void EqualizerManager::SetChPhase(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  tuning::ChannelSettings& s = Model().live.channels[ch];
  const uint8_t phase = s.phase != 0 ? 0 : 1;
  s.phase = phase;
  DebugLog(L"channel %d phase seleted %d\n", ch, phase);
  RenderStrip(ch);
  mSend.Phase(Model().live, ch);
}

// Redraws the master and all strips from the model; it changes no value and sends nothing.
void EqualizerManager::UpdateAllVolumeEdit() {
  DebugLogA("%s\n", "EqualizerManager::UpdateAllVolumeEdit");
  DebugLog(L"on main volume edit change to %d dB\n", Model().live.mainVolume);
  RenderMaster();
  for (int ch = 0; ch < MainControls::kChannels; ++ch) RenderStrip(ch);
}
