// The channel being edited on screen (band rows, crossover, bypass text), the channel strips,
// the speaker icons, and the curves handed to the response area.
#include <chrono>
#include <cmath>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

void SetText(CControlUI* c, const QString& text) {
  if (c != nullptr) c->SetText(text);
}

// The slope items are "slop_0" (off) to "slop_8", so an item's index is its slope.
void SelectSlope(CComboUI* combo, int slope) {
  if (combo != nullptr && slope >= 0 && slope < combo->GetCount()) combo->SelectItem(slope, false);
}

// The type items are the three filter families 1..3 in order.
void SelectType(CComboUI* combo, int type) {
  if (combo != nullptr && type >= 1 && type <= combo->GetCount()) combo->SelectItem(type - 1, false);
}

// Slider positions of a value shown to a resolution: rounded, so that a gain shown as 2.3 dB
// stands at 23 and a delay shown as 0.021 ms at 21 us.
int Rounded(double v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

void EqualizerManager::SetCurChannelChange(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  DebugLog(L"on SetCurChannelChange channel index %d\n", ch);
  tuning::TuningProfile& live = Model().live;
  live.currChannel = ch;
  const int partner = live.linkMode == 1 ? live.linkOutputs[ch] : -1;
  // 1. The selectors of the channel and, linked, of its partner.
  for (int i = 0; i < MainControls::kChannels; ++i)
    if (COptionUI* sel = mC.channels[i].select) sel->Selected(i == ch || i == partner, false);
  // 2.
  for (int i = 0; i < MainControls::kChannels; ++i)
    if (CCheckBoxUI* show = mC.channels[i].show) show->SetCheck(live.showChEqualizer[i] != 0);
  // 3. The speakers of the channel (and of its partner) stand out.
  for (int t = 1; t <= MainControls::kSpeakers; ++t) {
    CButtonUI* icon = mC.speakers[t - 1];
    if (icon == nullptr) continue;
    const bool on = t == live.outputs[ch] || (tuning::IsValidChannel(partner) && t == live.outputs[partner]);
    icon->Selected(on);
  }
  // 4.
  RefreshCrossoverControls(ch);
  UpdateBandControls(ch);
  ShowBypassTextFromBoxes(static_cast<int>(tuning::BandsOf(std::as_const(live), ch).size()));
  UpdateEqualizer(-1);
}

void EqualizerManager::SetChShow(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  tuning::TuningProfile& live = Model().live;
  if (CCheckBoxUI* show = mC.channels[ch].show) live.showChEqualizer[ch] = show->GetCheck() ? 1 : 0;
  dspmath::Curve freq;
  tuning::ComputeChannelCurve(live, ch, freq, mCurves[ch]);
  HandCurves();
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
  ShowCrossover(ch);
}

void EqualizerManager::ShowCrossover(int ch) {
  const tuning::Crossover& x = Model().live.channels[ch].crossover;
  SelectSlope(mC.hpSlope, x.hp.slope);
  SelectSlope(mC.lpSlope, x.lp.slope);
  SelectType(mC.hpType, x.hp.type);
  SelectType(mC.lpType, x.lp.type);
  SetText(mC.hpFreq, screen_text::Hz(x.hp.fs));
  SetText(mC.lpFreq, screen_text::Hz(x.lp.fs));
}

void EqualizerManager::UpdateBandControls(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  const int count = static_cast<int>(tuning::BandsOf(Model().live, ch).size());
  for (int i = 0; i < MainControls::kBands; ++i) {
    MainControls::Band& row = mC.bands[i];
    const bool used = i < count;
    if (row.freq != nullptr) row.freq->SetEnabled(used && mPeqMode);
    if (row.q != nullptr) row.q->SetEnabled(used && mPeqMode);
    for (CControlUI* c : {static_cast<CControlUI*>(row.gain), static_cast<CControlUI*>(row.slider),
                          static_cast<CControlUI*>(row.enable)})
      if (c != nullptr) c->SetEnabled(used);
    if (used) {
      ShowBand(i, ch);
      continue;
    }
    SetText(row.freq, QStringLiteral("0"));
    SetText(row.q, QStringLiteral("0"));
    SetText(row.gain, QStringLiteral("0.0"));
    if (row.slider != nullptr) row.slider->SetValue(0);
    if (row.enable != nullptr) row.enable->SetCheck(false);
  }
}

void EqualizerManager::ShowBand(int row, int ch) {
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(std::as_const(Model().live), ch);
  if (row < 0 || row >= static_cast<int>(bands.size()) || row >= MainControls::kBands) return;
  const tuning::EqBand& b = bands[row];
  MainControls::Band& c = mC.bands[row];
  // A bypassed channel or a switched-off band plays flat whatever gain is stored.
  const bool applied = Model().live.channels[ch].bypass != 1 && b.enable != 0;
  const float gain = applied ? b.eqGain : 0.0f;
  SetText(c.freq, QString::asprintf("%d", b.freq));
  SetText(c.q, QString::asprintf("%.2f", static_cast<double>(b.eqFactor)));
  SetText(c.gain, QString::asprintf("%.1f", static_cast<double>(gain)));
  if (c.slider != nullptr) c.slider->SetValue(Rounded(static_cast<double>(gain) * 10.0));
  if (c.enable != nullptr) c.enable->SetCheck(applied && gain != 0.0f);
}

void EqualizerManager::ShowBypassText(int ch) {
  if (mC.bypass == nullptr || !tuning::IsValidChannel(ch)) return;
  mC.bypass->SetText(Model().live.channels[ch].bypass == 0 ? QStringLiteral("${bypass_eq}")
                                                           : QStringLiteral("${restore_eq}"));
}

void EqualizerManager::ShowBypassTextFromBoxes(int bandCount) {
  // Whether any band of the rows shown is heard, as its box says.
  bool anyChecked = false;
  for (int i = 0; i < bandCount && i < MainControls::kBands; ++i)
    anyChecked = anyChecked || (mC.bands[i].enable != nullptr && mC.bands[i].enable->GetCheck());
  if (mC.bypass != nullptr)
    mC.bypass->SetText(anyChecked ? QStringLiteral("${bypass_eq}") : QStringLiteral("${restore_eq}"));
}

void EqualizerManager::ShowInputs(int ch) {
  const tuning::TuningProfile& live = Model().live;
  if (!tuning::IsValidChannel(ch) || !tuning::IsValidSource(live.source)) return;
  const int mask = live.inputs[live.source][ch];
  for (int k = 0; k < MainControls::kInputs; ++k) {
    COptionUI* in = mC.channels[ch].inputs[k];
    if (in == nullptr) continue;
    in->Selected((mask >> k & 1) != 0, false);
  }
}

void EqualizerManager::ShowMainVolume() {
  if (mC.mainVolumeSlider == nullptr || mC.mainVolumeEdit == nullptr) return;
  const int v = mC.mainVolumeSlider->GetValue();
  mC.mainVolumeEdit->SetText(screen_text::Volume(v, mC.mainVolumeSlider->GetMinValue(), v));
}

void EqualizerManager::ShowChannelVolume(int ch) {
  MainControls::Channel& c = mC.channels[ch];
  if (c.volumeSlider == nullptr) return;
  c.volumeSlider->SetValue(Rounded(static_cast<double>(Model().live.channels[ch].gain) * 10.0));
  const int v = c.volumeSlider->GetValue();
  SetText(c.volumeEdit, screen_text::Volume(v, c.volumeSlider->GetMinValue(), v / 10));
}

void EqualizerManager::ShowChannelDelay(int ch) {
  MainControls::Channel& c = mC.channels[ch];
  const float delay = Model().live.channels[ch].delay;
  SetText(c.delayEdit, screen_text::Delay(delay, mDelayUnit));
  if (c.delaySlider != nullptr) c.delaySlider->SetValue(Rounded(static_cast<double>(delay) * 1000.0));
}

void EqualizerManager::ShowPhase(int ch) {
  COptionUI* phase = mC.channels[ch].phase;
  if (phase == nullptr) return;
  const bool reversed = Model().live.channels[ch].phase != 0;
  phase->Selected(reversed, false);
  phase->SetText(reversed ? QStringLiteral("${reverse phase}") : QStringLiteral("${positive_phase}"));
}

void EqualizerManager::ShowOutputTypes() {
  const tuning::TuningProfile& live = Model().live;
  for (CButtonUI* icon : mC.speakers)
    if (icon != nullptr) icon->SetVisible(false);
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    const int type = tuning::IsValidType(live.outputs[ch]) ? live.outputs[ch] : 0;
    if (CButtonUI* button = mC.channels[ch].type)
      button->SetText(QString::fromUtf8(tuning::ChannelLabelOf(tuning::MenuItemOfType(type))));
    if (type > 0 && mC.speakers[type - 1] != nullptr) mC.speakers[type - 1]->SetVisible(true);
  }
}

void EqualizerManager::UpdateEqualizer(int band) {
  const auto start = std::chrono::steady_clock::now();
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  // 1. Only the current channel and its partner can have changed.
  dspmath::Curve freq;
  tuning::ComputeChannelCurve(live, ch, freq, mCurves[ch]);
  const int partner = live.linkOutputs[ch];
  if (live.linkMode == 1 && tuning::IsValidChannel(partner))
    tuning::ComputeChannelCurve(live, partner, freq, mCurves[partner]);
  const auto ms = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  DebugLog(L"UpdateEqualizer 0 cost time %d ms\n", ms());
  if (UIEqualizer* eq = mC.equalizer) {
    // 2. The bands as they sound: flat when bypassed or switched off.
    const std::span<const tuning::EqBand> stored = tuning::BandsOf(live, ch);
    std::array<tuning::EqBand, MainControls::kBands> bands{};
    const int count = std::min<int>(static_cast<int>(stored.size()), MainControls::kBands);
    for (int i = 0; i < count; ++i) {
      bands[i] = stored[i];
      if (live.channels[ch].bypass == 1 || stored[i].enable == 0) bands[i].eqGain = 0.0f;
    }
    eq->setEqBands(bands.data(), count, band);
    // 3.
    eq->setCurEqHpLp(live.channels[ch].crossover.hp.fs, live.channels[ch].crossover.lp.fs);
    HandCurves();
  }
  DebugLog(L"UpdateEqualizer 1 cost time %d ms\n", ms());
}

void EqualizerManager::HandCurves() {
  if (mC.equalizer == nullptr) return;
  const tuning::TuningProfile& live = Model().live;
  UIEqualizer::CurveSet grids;
  grids.fill(dspmath::StandardFrequencyGrid());
  UIEqualizer::ShowFlags shown{};
  for (int i = 0; i < MainControls::kChannels; ++i) shown[i] = live.showChEqualizer[i];
  mC.equalizer->setCurves(grids, mCurves, MainControls::kChannels, live.currChannel, shown);
}
