// Edits of the current channel's EQ bands: typed, by slider, by key or wheel, by the enable box
// and by dragging on the curve. Each changes the model first, then the screen, then queues the
// commands for the channel and its link partner.
#include <algorithm>
#include <cmath>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditRules.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"

namespace {

constexpr float kGainEpsilon = 0.001f;
constexpr float kCompareEpsilon = 0.01f;

// Values as the processor keeps them: gain in tenths of a dB, Q in hundredths.
float TenthsOf(double v) {
  return static_cast<float>(std::round(v * 10.0) / 10.0);
}
float HundredthsOf(double v) {
  return static_cast<float>(std::round(v * 100.0) / 100.0);
}

bool IsValidBand(std::span<const tuning::EqBand> bands, int band) {
  return band >= 0 && band < static_cast<int>(bands.size()) && band < tuning::kMaxBands;
}

void Repaint(CControlUI* c) {
  if (c != nullptr) c->GetWidget()->update();
}

}  // namespace

int EqualizerManager::PartnerOf(int ch) const {
  const tuning::TuningProfile& live = mSession.Model().live;
  if (live.linkMode != 1 || !tuning::IsValidChannel(ch)) return -1;
  const int partner = live.linkOutputs[ch];
  return tuning::IsValidChannel(partner) && partner != ch ? partner : -1;
}

float EqualizerManager::BandGainMin(int band) const {
  const CSliderUI* s = band >= 0 && band < MainControls::kBands ? mC.bands[band].slider : nullptr;
  return s != nullptr ? static_cast<float>(s->GetMinValue() / 10) : tuning::kMinBandGain;
}

float EqualizerManager::BandGainMax(int band) const {
  const CSliderUI* s = band >= 0 && band < MainControls::kBands ? mC.bands[band].slider : nullptr;
  return s != nullptr ? static_cast<float>(s->GetMaxValue() / 10) : tuning::kMaxBandGain;
}

void EqualizerManager::SendBand(int ch, int band) {
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(std::as_const(Model().live), ch);
  if (!tuning::IsValidChannel(ch) || !IsValidBand(bands, band)) return;
  const tuning::EqBand& b = bands[band];
  mLink.EQ_Ctrl(0, 0, static_cast<uint8_t>(ch), static_cast<uint8_t>(band), static_cast<uint16_t>(b.freq), b.eqFactor,
                b.enable != 0 ? b.eqGain : 0.0f, false);
}

void EqualizerManager::SendBypass(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  const uint8_t bypass = Model().live.channels[ch].bypass;
  mLink.PEQ_Bypass_Ctrl(0, 0, static_cast<uint8_t>(ch), static_cast<uint8_t>(ch), std::span(&bypass, 1), false);
}

// A bypassed channel shows every band flat; the first edit after it makes that true, so what
// the user sees is what plays once the EQ is on again.
void EqualizerManager::ClearBypassedGains(int ch) {
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<tuning::EqBand> bands = tuning::BandsOf(Model().live, ch);
  for (int i = 0; i < static_cast<int>(bands.size()); ++i) {
    if (std::fabs(bands[i].eqGain) <= kGainEpsilon) continue;
    bands[i].eqGain = 0.0f;
    bands[i].enable = 1;
    SendBand(ch, i);
  }
}

void EqualizerManager::CommitBand(int band, float gain, float q, int freq, BandEntry entry) {
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const std::span<tuning::EqBand> bands = tuning::BandsOf(live, ch);
  if (!IsValidBand(bands, band)) return;
  const int partner = PartnerOf(ch);
  const auto unchanged = [&] {
    const tuning::EqBand& b = bands[band];
    return freq == b.freq && std::fabs(q - b.eqFactor) < kCompareEpsilon &&
           std::fabs(gain - b.eqGain) < kCompareEpsilon && b.enable != 0;
  };
  if (entry == BandEntry::kCurve) {
    // The curve reports a band as it is drawn (flat while bypassed or switched off) also when
    // it was only hovered: that is no edit, and must not wipe the stored gain.
    const tuning::EqBand& b = bands[band];
    const float drawn = live.channels[ch].bypass == 1 || b.enable == 0 ? 0.0f : b.eqGain;
    const bool asDrawn =
        freq == b.freq && std::fabs(q - b.eqFactor) < kCompareEpsilon && std::fabs(gain - drawn) < kCompareEpsilon;
    if (unchanged() || asDrawn) return;
  }
  if (live.channels[ch].bypass == 1 && (entry != BandEntry::kCurve || std::fabs(gain) > kGainEpsilon)) {
    ClearBypassedGains(ch);
    ClearBypassedGains(partner);
  }
  if (entry == BandEntry::kEdit && unchanged()) return;

  // Store, through the setters, in the channel and its partner.
  const auto store = [&](tuning::EqBand& b) {
    b.SetGain(gain);
    b.SetFactor(q);
    b.SetFreq(freq);
    b.enable = 1;
  };
  store(bands[band]);
  const std::span<tuning::EqBand> partnerBands =
      partner >= 0 ? tuning::BandsOf(live, partner) : std::span<tuning::EqBand>();
  const bool partnerHasBand = partner >= 0 && IsValidBand(partnerBands, band);
  if (partnerHasBand) store(partnerBands[band]);

  uint8_t newBypass = 0;
  const bool audible = std::fabs(gain) > kGainEpsilon;
  if (CCheckBoxUI* box = mC.bands[band].enable) box->SetCheck(audible);
  if (!audible) newBypass = tuning::IsFlatEq(bands) ? 1 : 0;
  if (mC.bypass != nullptr)
    mC.bypass->SetText(newBypass == 0 ? QStringLiteral("${bypass_eq}") : QStringLiteral("${restore_eq}"));
  const bool channelChanged = live.channels[ch].bypass != newBypass;
  if (channelChanged) live.channels[ch].bypass = newBypass;
  const bool partnerChanged = partner >= 0 && live.channels[partner].bypass != newBypass;
  if (partnerChanged) live.channels[partner].bypass = newBypass;

  if (entry == BandEntry::kCurve) {
    SendBand(ch, band);
    if (channelChanged) SendBypass(ch);
    if (partnerHasBand) SendBand(partner, band);
    if (partnerChanged) SendBypass(partner);
    UpdateBandControls(ch);
    UpdateEqualizer(band);
    Repaint(mC.bands[band].gain);
    return;
  }
  if (channelChanged) SendBypass(ch);
  if (partnerChanged) SendBypass(partner);
  UpdateEqualizer(band);
  SendBand(ch, band);
  if (partnerHasBand) SendBand(partner, band);
}

void EqualizerManager::SetChEqEdit(int band) {
  if (band < 0 || band >= MainControls::kBands) return;
  DebugLog(L"SetChEqEdit band=%d\n", band);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band)) return;
  MainControls::Band& row = mC.bands[band];

  int64_t freq = row.freq != nullptr ? edit_rules::TypedFrequency(row.freq->GetText()) : bands[band].freq;
  if (freq < tuning::kMinFrequency || freq > tuning::kMaxFrequency) freq = bands[band].freq;
  if (row.freq != nullptr) row.freq->SetText(QString::asprintf("%d", static_cast<int>(freq)));

  double q = row.q != nullptr ? edit_rules::LeadingNumber(row.q->GetText()) : bands[band].eqFactor;
  q = HundredthsOf(std::clamp(q, static_cast<double>(tuning::kMinBandQ), static_cast<double>(tuning::kMaxBandQ)));
  if (row.q != nullptr) row.q->SetText(QString::asprintf("%.2f", q));

  // The gain is kept to the tenths the field shows and the processor stores.
  const double typed = row.gain != nullptr ? edit_rules::LeadingNumber(row.gain->GetText()) : bands[band].eqGain;
  const float gain =
      TenthsOf(std::clamp(typed, static_cast<double>(BandGainMin(band)), static_cast<double>(BandGainMax(band))));
  if (row.gain != nullptr) row.gain->SetText(QString::asprintf("%.1f", static_cast<double>(gain)));
  if (row.slider != nullptr) row.slider->SetValue(static_cast<int>(std::lround(gain * 10.0f)));

  DebugLog(L"freqValue(%d) ,qValue(%f) ,gainValue(%.1f)\n", static_cast<int>(freq), q, static_cast<double>(gain));
  CommitBand(band, gain, static_cast<float>(q), static_cast<int>(freq), BandEntry::kEdit);
}

void EqualizerManager::SetEqSlider(int band) {
  if (band < 0 || band >= MainControls::kBands) return;
  MainControls::Band& row = mC.bands[band];
  if (row.slider == nullptr) return;
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, ch);
  const int value = row.slider->GetValue();
  const float gain = static_cast<float>(value) / 10.0f;
  // The fields as they stand; what is not a frequency or a Q leaves the stored one.
  int freq = IsValidBand(bands, band) ? bands[band].freq : tuning::kMinFrequency;
  float q = IsValidBand(bands, band) ? bands[band].eqFactor : tuning::kDefaultBandQ;
  if (row.freq != nullptr) {
    const int64_t typed = edit_rules::TypedFrequency(row.freq->GetText());
    if (typed >= tuning::kMinFrequency && typed <= tuning::kMaxFrequency) freq = static_cast<int>(typed);
  }
  if (row.q != nullptr) {
    const double typed = edit_rules::LeadingNumber(row.q->GetText());
    if (typed >= tuning::kMinBandQ && typed <= tuning::kMaxBandQ) q = HundredthsOf(typed);
  }
  if (row.gain != nullptr) row.gain->SetText(QString::asprintf("%.1f", static_cast<double>(gain)));
  DebugLog(L"SetEqSlider value(%d) freq(%d) Q(%.2f) band(%d) channel(%d)\n", value, freq, static_cast<double>(q), band,
           ch);
  if (!IsValidBand(bands, band)) return;
  Repaint(row.gain);
  CommitBand(band, gain, q, freq, BandEntry::kSlider);
}

void EqualizerManager::OnEqEnable(int band) {
  DebugLog(L"OnEqEnable mEqIndex %d\n", band);
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  const std::span<tuning::EqBand> bands = tuning::BandsOf(live, ch);
  if (!tuning::IsValidChannel(ch) || !IsValidBand(bands, band)) return;
  MainControls::Band& row = mC.bands[band];
  tuning::EqBand& b = bands[band];
  const float shown = row.slider != nullptr ? static_cast<float>(row.slider->GetValue()) / 10.0f : 0.0f;
  bool changed = false;
  if (b.enable != 0 && std::fabs(shown) > kGainEpsilon) {
    b.enable = 0;
    if (row.slider != nullptr) row.slider->SetValue(0);
    if (row.gain != nullptr) row.gain->SetText(QStringLiteral("0.0"));
    changed = true;
  } else if (b.enable == 0 && std::fabs(b.eqGain - shown) > kGainEpsilon) {
    b.enable = 1;
    if (row.slider != nullptr) row.slider->SetValue(static_cast<int>(std::lround(b.eqGain * 10.0f)));
    if (row.gain != nullptr) row.gain->SetText(QString::asprintf("%.1f", static_cast<double>(b.eqGain)));
    changed = true;
  }
  if (changed) {
    SendBand(ch, band);
    UpdateEqualizer(-1);
    const int partner = PartnerOf(ch);
    const std::span<tuning::EqBand> partnerBands =
        partner >= 0 ? tuning::BandsOf(live, partner) : std::span<tuning::EqBand>();
    if (partner >= 0 && IsValidBand(partnerBands, band)) {
      partnerBands[band].enable = b.enable;
      SendBand(partner, band);
    }
  }
  // The box tells whether the band is heard; the bypass button whether any band is.
  if (row.enable != nullptr) row.enable->SetCheck(row.slider != nullptr && row.slider->GetValue() != 0);
  ShowBypassTextFromBoxes(static_cast<int>(bands.size()));
}

void EqualizerManager::SetEqFreqUp(int band, bool up) {
  DebugLog(L"SetEqFreqUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band) || mC.bands[band].freq == nullptr) return;
  const int f = bands[band].freq;
  if ((up && f >= tuning::kMaxFrequency) || (!up && f <= tuning::kMinFrequency)) return;
  mC.bands[band].freq->SetText(QString::asprintf("%d", edit_rules::FreqStep(f, up)));
  SetChEqEdit(band);
}

void EqualizerManager::SetEqGainUp(int band, bool up) {
  DebugLog(L"SetEqGainUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band) || mC.bands[band].gain == nullptr) return;
  const float g = bands[band].eqGain;
  const float lo = BandGainMin(band);
  const float hi = BandGainMax(band);
  if ((up && std::fabs(g - hi) < kCompareEpsilon) || (!up && std::fabs(g - lo) < kCompareEpsilon)) return;
  const float next = std::clamp(TenthsOf(g + (up ? 0.1 : -0.1)), lo, hi);
  mC.bands[band].gain->SetText(QString::asprintf("%.1f", static_cast<double>(next)));
  SetChEqEdit(band);
}

void EqualizerManager::SetEqQUp(int band, bool up) {
  DebugLog(L"SetEqQUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band) || mC.bands[band].q == nullptr) return;
  const float q = bands[band].eqFactor;
  if ((up && std::fabs(q - tuning::kMaxBandQ) < kCompareEpsilon) ||
      (!up && std::fabs(q - tuning::kMinBandQ) < kCompareEpsilon))
    return;
  mC.bands[band].q->SetText(QString::asprintf("%.2f", static_cast<double>(q) + (up ? 0.05 : -0.05)));
  SetChEqEdit(band);
}

void EqualizerManager::EqualizerCallback(int index, int kind) {
  DebugLogA("%s cmd %d index %d\n", "EqualizerCallback", kind, index);
  UIEqualizer* eq = mC.equalizer;
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (eq == nullptr || !tuning::IsValidChannel(ch)) return;
  if (kind == 0) {
    if (index < 0 || index >= eq->GetBandCount()) return;
    const tuning::EqBand b = eq->GetEqBand(index);
    CommitBand(index, TenthsOf(b.eqGain), HundredthsOf(b.eqFactor), b.freq, BandEntry::kCurve);
    return;
  }
  if (kind != 1 && kind != 2) return;
  const bool highPass = kind == 1;
  const int freq = highPass ? eq->GetHpFreq() : eq->GetLpFreq();
  DebugLog(L"EqualizerCallback mLpFreq(%d)\n", freq);
  const int partner = PartnerOf(ch);
  for (int c : {ch, partner}) {
    if (c < 0) continue;
    tuning::Crossover& x = live.channels[c].crossover;
    (highPass ? x.hp : x.lp).SetFs(freq);
  }
  if (CEditUI* field = highPass ? mC.hpFreq : mC.lpFreq) {
    const tuning::Crossover& x = live.channels[ch].crossover;
    field->SetText(QString::asprintf("%dHz", highPass ? x.hp.fs : x.lp.fs));
  }
  SendFilter(ch, highPass);
  SendFilter(partner, highPass);
  UpdateEqualizer(-1);
}
