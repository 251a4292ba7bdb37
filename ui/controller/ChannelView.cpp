// The render path: one function per panel reads the model and the view state (current channel,
// edit mode, delay unit, shown curves) and sets the controls silently. Every change of the model
// (a reply, an edit, a file or scene load, a tool window closing) ends in these, so a control
// never holds a setting the model does not.
#include <chrono>
#include <cmath>
#include <optional>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenRules.h"
#include "ui/controller/ScreenText.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

// Compares first, so rendering a panel again leaves controls that already show the right text
// untouched. The helpers for selections, sliders and combos work the same way.
void SetText(CControlUI* c, const QString& text) {
  if (c != nullptr && c->GetText() != text) c->SetText(text);
}

void Select(CControlUI* c, bool on) {
  if (c != nullptr && c->IsSelected() != on) c->Selected(on, false);
}

void Enable(CControlUI* c, bool on) {
  if (c != nullptr) c->SetEnabled(on);
}

void SetSlider(CSliderUI* s, int value) {
  if (s != nullptr && s->GetValue() != value) s->SetValue(value, false);
}

// The slope items are "slop_0" (off) to "slop_8", so an item's index is its slope.
void SelectSlope(CComboUI* combo, int slope) {
  if (combo != nullptr && slope >= 0 && slope < combo->GetCount() && combo->GetCurSel() != slope)
    combo->SelectItem(slope, false);
}

// The type items are the three filter families 1..3 in order.
void SelectType(CComboUI* combo, int type) {
  // Types count from 1 and items from 0, so type 2 selects item 1. A type without an item leaves
  // the selection as it was.
  if (combo != nullptr && type >= 1 && type <= combo->GetCount() && combo->GetCurSel() != type - 1)
    combo->SelectItem(type - 1, false);
}

// Slider positions of a value shown to a resolution: rounded, so that a gain shown as 2.3 dB
// stands at 23 and a delay shown as 0.021 ms at 21 us.
int Rounded(double v) {
  // A plain cast would cut off the fraction: 2.3 held as a float is slightly less, so ten times it
  // is 22.9999995 and would land on 22.
  return static_cast<int>(std::lround(v));
}

}  // namespace

// --- view state ---

void EqualizerManager::SetCurChannelChange(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  DebugLog(L"on SetCurChannelChange channel index %d\n", ch);
  // Set before rendering, because each of the calls below reads the current channel from the model
  // again.
  Model().live.currChannel = ch;
  RenderOutputs();
  RenderCrossover();
  RenderBands();
  UpdateEqualizer(-1);
}

void EqualizerManager::SetChShow(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  tuning::TuningProfile& live = Model().live;
  live.showChEqualizer[ch] = live.showChEqualizer[ch] != 0 ? 0 : 1;
  RenderStrip(ch);
  dspmath::Curve freq;
  // Only this channel's curve is refreshed before drawing. The call needs freq as an argument, but
  // nothing here reads it afterwards.
  tuning::ComputeChannelCurve(live, ch, freq, mCurves[ch]);
  RenderCurve(-1);
}

// --- panels ---

void EqualizerManager::RenderAll() {
  // The hold lives until the function returns and so spans all the panels; the optional lets it be
  // left out when there is no window.
  std::optional<WindowImplBase::NotifyHold> hold;
  if (mWindow != nullptr) hold.emplace(mWindow);
  // Recomputes the curves of all channels, which UpdateEqualizer does not do, and must precede
  // RenderCurve, which only draws what mCurves holds.
  mCurves = tuning::ComputeCurvesOf(Model().live);
  RenderMaster();
  for (int ch = 0; ch < MainControls::kChannels; ++ch) RenderStrip(ch);
  RenderOutputs();
  RenderCrossover();
  RenderBands();
  RenderCurve(-1);
}

void EqualizerManager::RenderMaster() {
  const tuning::TuningProfile& live = Model().live;
  // Only the displayed number is brought into the slider's range; the model keeps its own value.
  const int volume = screen_rules::kMainVolumeDb.Clamp(live.mainVolume);
  SetSlider(mC.mainVolumeSlider, volume);
  SetText(mC.mainVolumeEdit, screen_text::Volume(volume, screen_rules::kMainVolumeDb.min, volume));
  Select(mC.mainMute, live.mainVolumeMute != 0);
  if (mC.inputSource != nullptr && tuning::IsValidSource(live.source) && mC.inputSource->GetCurSel() != live.source)
    mC.inputSource->SelectItem(live.source, false);
  if (mC.peq != nullptr) {
    // The edit mode and the delay unit below come from the controller's view state, not from the
    // profile.
    Select(mC.peq, mPeqMode);
    SetText(mC.peq, mPeqMode ? QStringLiteral("${peq_mode}") : QStringLiteral("${geq_mode}"));
  }
  if (mC.delayUnit != nullptr && mC.delayUnit->GetCurSel() != mDelayUnit) mC.delayUnit->SelectItem(mDelayUnit, false);
  RenderOfflineState();
}

void EqualizerManager::RenderStrip(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  const tuning::TuningProfile& live = Model().live;
  const tuning::ChannelSettings& s = live.channels[ch];
  MainControls::Channel& c = mC.channels[ch];
  if (c.show != nullptr && c.show->GetCheck() != (live.showChEqualizer[ch] != 0))
    c.show->SetCheck(live.showChEqualizer[ch] != 0, false);
  // The slider counts tenths of a dB: a gain of -12.3 becomes -123. The division by 10 below drops
  // the fraction toward zero, giving -12.
  const int level = screen_rules::kChannelLevelTenths.Clamp(Rounded(static_cast<double>(s.gain) * 10.0));
  SetSlider(c.volumeSlider, level);
  SetText(c.volumeEdit, screen_text::Volume(level, screen_rules::kChannelLevelTenths.min, level / 10));
  SetText(c.delayEdit, screen_text::Delay(s.delay, mDelayUnit));
  // The slider stays in microseconds whichever unit the edit field shows, so changing the unit
  // does not move it.
  SetSlider(c.delaySlider, screen_rules::kDelayUs.Clamp(Rounded(static_cast<double>(s.delay) * 1000.0)));
  Select(c.mute, s.mute != 0);
  Select(c.phase, s.phase != 0);
  SetText(c.phase, s.phase != 0 ? QStringLiteral("${reverse phase}") : QStringLiteral("${positive_phase}"));
  RenderInputs(ch);
}

void EqualizerManager::RenderInputs(int ch) {
  const tuning::TuningProfile& live = Model().live;
  if (!tuning::IsValidChannel(ch)) return;
  const int offered = screen_rules::InputBoxesOf(live.source);
  // Bit k stands for input k + 1, so a mask of 5 ticks inputs 1 and 3. An invalid source has no
  // row in the table and gives an empty mask.
  const int mask = tuning::IsValidSource(live.source) ? live.inputs[live.source][ch] : 0;
  for (int k = 0; k < MainControls::kInputs; ++k) {
    COptionUI* in = mC.channels[ch].inputs[k];
    if (in == nullptr) continue;
    const bool on = k < offered;
    in->SetEnabled(on);
    in->SetVisible(on);
    // The tick follows the mask even for a box just hidden, so it already matches the model if the
    // box is shown again for this source.
    Select(in, (mask >> k & 1) != 0);
  }
}

void EqualizerManager::RenderOutputs() {
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  const int partner = PartnerOf(ch);
  // A link needs the lock: the assignment may not change under it.
  const bool locked = live.lockMode == 1 || live.linkMode == 1;
  Select(mC.link, live.linkMode == 1);
  Select(mC.lock, locked);
  for (int i = 0; i < MainControls::kChannels; ++i) {
    MainControls::Channel& c = mC.channels[i];
    // Without a link the partner is negative and matches no index, leaving only the current
    // channel selected.
    Select(c.select, i == ch || i == partner);
    // A code outside the known types is shown with the label of type 0, and the model keeps the
    // code.
    const int type = tuning::IsValidType(live.outputs[i]) ? live.outputs[i] : 0;
    SetText(c.type, QString::fromUtf8(tuning::ChannelLabelOf(tuning::MenuItemOfType(type))));
    Enable(c.type, !locked);
  }
  // The icons of the assigned types; those of the current channel and its partner stand out.
  for (int t = 1; t <= MainControls::kSpeakers; ++t) {
    CButtonUI* icon = mC.speakers[t - 1];
    if (icon == nullptr) continue;
    icon->SetVisible(tuning::IsTypeAssigned(live, t));
    // Icons stand for speaker types, so the comparison is between type codes, not channel numbers.
    // The validity checks come first because they guard the indexing into outputs.
    const bool on = tuning::IsValidChannel(ch) &&
                    (t == live.outputs[ch] || (tuning::IsValidChannel(partner) && t == live.outputs[partner]));
    if (icon->IsSelected() != on) icon->Selected(on);
  }
}

void EqualizerManager::RenderCrossover() {
  const int ch = Model().live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  // The panel has one set of controls for all outputs, so it shows the current channel's filters
  // and must be rendered again when that channel changes.
  const tuning::Crossover& x = Model().live.channels[ch].crossover;
  SelectSlope(mC.hpSlope, x.hp.slope);
  SelectSlope(mC.lpSlope, x.lp.slope);
  SelectType(mC.hpType, x.hp.type);
  SelectType(mC.lpType, x.lp.type);
  SetText(mC.hpFreq, screen_text::Hz(x.hp.fs));
  SetText(mC.lpFreq, screen_text::Hz(x.lp.fs));
}

void EqualizerManager::RenderBands() {
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, ch);
  const int count = static_cast<int>(bands.size());
  const bool bypassed = live.channels[ch].bypass == 1;
  for (int i = 0; i < MainControls::kBands; ++i) {
    MainControls::Band& row = mC.bands[i];
    const bool used = i < count;
    // Frequency and Q can be edited only in parametric mode, while gain, slider and switch stay
    // usable in both modes for each band the channel has.
    Enable(row.freq, used && mPeqMode);
    Enable(row.q, used && mPeqMode);
    Enable(row.gain, used);
    Enable(row.slider, used);
    Enable(row.enable, used);
    if (!used) {
      // Rows past the channel's band count, such as row 12 on an 11-band output, show zeros. The
      // continue matters: reading bands[i] there would run past the span.
      SetText(row.freq, QStringLiteral("0"));
      SetText(row.q, QStringLiteral("0"));
      SetText(row.gain, QStringLiteral("0.0"));
      SetSlider(row.slider, 0);
      Select(row.enable, false);
      continue;
    }
    const tuning::EqBand& b = bands[i];
    // A bypassed channel or a switched-off band plays flat whatever gain is stored.
    const float gain = !bypassed && b.enable != 0 ? b.eqGain : 0.0f;
    SetText(row.freq, QString::asprintf("%d", b.freq));
    // Shows Q after the same conversion that sending applies, so the field agrees with the value
    // sent and not with the finer stored one.
    SetText(row.q, QString::asprintf("%.1f", static_cast<double>(screen_rules::QAsSent(b.eqFactor))));
    SetText(row.gain, QString::asprintf("%.1f", static_cast<double>(gain)));
    SetSlider(row.slider, screen_rules::kBandGainTenths.Clamp(Rounded(static_cast<double>(gain) * 10.0)));
    // The switch follows the gain shown, not the enable flag: an enabled band at 0 dB appears off,
    // as does any band of a bypassed channel. The tolerance keeps float noise around zero from
    // counting as a gain.
    Select(row.enable, std::fabs(gain) > 0.001f);
  }
  // The button names the action it offers, so a bypassed channel shows the text for restoring.
  SetText(mC.bypass, bypassed ? QStringLiteral("${restore_eq}") : QStringLiteral("${bypass_eq}"));
}

void EqualizerManager::UpdateBandControls(int ch) {
  // The rows show only the current channel, so a change to another one needs no drawing here; its
  // values are read when it is selected.
  if (ch == Model().live.currChannel) RenderBands();
}

void EqualizerManager::RefreshCrossoverControls(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  const tuning::Crossover& x = Model().live.channels[ch].crossover;
  DebugLog(L"on SetFreqDivider getHPType %d\n", x.hp.type);
  DebugLog(L"on SetFreqDivider getLPType %d\n", x.lp.type);
  DebugLog(L"on SetFreqDivider getHPFs %d\n", x.hp.fs);
  DebugLog(L"on SetFreqDivider getLPFs %d\n", x.lp.fs);
  DebugLog(L"on SetFreqDivider getHPSlope %d\n", x.hp.slope);
  DebugLog(L"on SetFreqDivider getLPSlope %d\n", x.lp.slope);
  // The values are logged for any valid channel, but the panel is redrawn only if it is showing
  // this one.
  if (ch == Model().live.currChannel) RenderCrossover();
}

void EqualizerManager::ShowOutputTypes() {
  RenderOutputs();
}

// Brings the cached curves up to date and then draws them. A change that reaches further than the
// current channel and its partner, such as loading a scene, needs RenderAll, or the other curves
// stay old.
void EqualizerManager::UpdateEqualizer(int band) {
  const auto start = std::chrono::steady_clock::now();
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  // Only the current channel and its partner can have changed.
  dspmath::Curve freq;
  tuning::ComputeChannelCurve(live, ch, freq, mCurves[ch]);
  if (const int partner = PartnerOf(ch); partner >= 0) tuning::ComputeChannelCurve(live, partner, freq, mCurves[partner]);
  // The time logged covers computing the curves, not drawing them.
  DebugLog(L"UpdateEqualizer 0 cost time %d ms\n",
           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                                .count()));
  RenderCurve(band);
}

// Draws from mCurves without computing anything, so callers refresh the curves they changed first,
// as SetChShow, UpdateEqualizer and RenderAll do.
void EqualizerManager::RenderCurve(int band) {
  UIEqualizer* eq = mC.equalizer;
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (eq == nullptr || !tuning::IsValidChannel(ch)) return;
  // The bands as they sound: flat when bypassed or switched off.
  const std::span<const tuning::EqBand> stored = tuning::BandsOf(live, ch);
  // Works on a copy, because the gains are flattened for display while the stored ones must
  // survive for when the bypass is lifted or the band is switched on again.
  std::array<tuning::EqBand, MainControls::kBands> bands{};
  const int count = std::min<int>(static_cast<int>(stored.size()), MainControls::kBands);
  for (int i = 0; i < count; ++i) {
    bands[i] = stored[i];
    if (live.channels[ch].bypass == 1 || stored[i].enable == 0) bands[i].eqGain = 0.0f;
  }
  eq->setBypassed(live.channels[ch].bypass == 1);
  eq->setEqBands(bands.data(), count, band);
  eq->setCurEqHpLp(live.channels[ch].crossover.hp.fs, live.channels[ch].crossover.lp.fs);
  if (eq->GetDragAllDirection() != mPeqMode) eq->setDragAllDirection(mPeqMode);
  UIEqualizer::CurveSet grids;
  // All channels share one frequency grid, so the points of each curve in mCurves must belong to
  // that same grid.
  grids.fill(dspmath::StandardFrequencyGrid());
  UIEqualizer::ShowFlags shown{};
  for (int i = 0; i < MainControls::kChannels; ++i) shown[i] = live.showChEqualizer[i];
  eq->setCurves(grids, mCurves, MainControls::kChannels, ch, shown);
}
