// Edits of the current channel's EQ bands: typed, by slider, by key or wheel, by the enable box
// and by dragging on the curve. Each changes the model first, then the screen, then queues the
// commands for the channel and its link partner.
#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QTimer>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditRules.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenRules.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

constexpr float kGainEpsilon = 0.001f;
constexpr float kCompareEpsilon = 0.01f;

// Values as the processor keeps them: gain in tenths of a dB, Q in hundredths.
float TenthsOf(double v) {
  return static_cast<float>(std::round(v * 10.0) / 10.0);
}

bool IsValidBand(std::span<const tuning::EqBand> bands, int band) {
  return band >= 0 && band < static_cast<int>(bands.size()) && band < tuning::kMaxBands;
}


}  // namespace

int EqualizerManager::PartnerOf(int ch) const {
  const tuning::TuningProfile& live = mSession.Model().live;
  if (live.linkMode != 1 || !tuning::IsValidChannel(ch)) return -1;
  const int partner = live.linkOutputs[ch];
  return tuning::IsValidChannel(partner) && partner != ch ? partner : -1;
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
    mSend.Band(Model().live, ch, i);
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
  if (!audible) newBypass = tuning::IsFlatEq(bands) ? 1 : 0;
  const bool channelChanged = live.channels[ch].bypass != newBypass;
  if (channelChanged) live.channels[ch].bypass = newBypass;
  const bool partnerChanged = partner >= 0 && live.channels[partner].bypass != newBypass;
  if (partnerChanged) live.channels[partner].bypass = newBypass;

  if (channelChanged) mSend.Bypass(Model().live, ch);
  if (partnerChanged) mSend.Bypass(Model().live, partner);
  mSend.Band(Model().live, ch, band);
  if (partnerHasBand) mSend.Band(Model().live, partner, band);
  RenderBands();
  if (entry == BandEntry::kCurve) {
    // The curve control reported from its own mouse handler: it is drawn again from the model
    // once that has returned, never from inside it.
    RenderCurveLater(band);
    return;
  }
  UpdateEqualizer(band);
}

void EqualizerManager::SetChEqEdit(int band) {
  if (band < 0 || band >= MainControls::kBands) return;
  DebugLog(L"SetChEqEdit band=%d\n", band);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band)) return;
  const MainControls::Band& row = mC.bands[band];
  // What was typed; what is no value leaves the stored one.
  int64_t freq = row.freq != nullptr ? edit_rules::TypedFrequency(row.freq->GetText()) : bands[band].freq;
  if (freq < tuning::kMinFrequency || freq > tuning::kMaxFrequency) freq = bands[band].freq;
  const double typedQ = row.q != nullptr ? edit_rules::LeadingNumber(row.q->GetText()) : bands[band].eqFactor;
  const float q = screen_rules::QOfEntry(typedQ);
  // The gain is kept to the tenths the field shows and the processor stores.
  const double typed = row.gain != nullptr ? edit_rules::LeadingNumber(row.gain->GetText()) : bands[band].eqGain;
  const float gain = static_cast<float>(screen_rules::kBandGainTenths.Clamp(static_cast<int>(std::lround(typed * 10.0)))) / 10.0f;
  DebugLog(L"freqValue(%d) ,qValue(%f) ,gainValue(%.1f)\n", static_cast<int>(freq), static_cast<double>(q),
           static_cast<double>(gain));
  CommitBand(band, gain, q, static_cast<int>(freq), BandEntry::kEdit);
  // The fields show what is kept, also when nothing changed.
  RenderBands();
}

void EqualizerManager::SetEqSlider(int band) {
  if (band < 0 || band >= MainControls::kBands) return;
  const MainControls::Band& row = mC.bands[band];
  if (row.slider == nullptr) return;
  const tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, ch);
  if (!IsValidBand(bands, band)) return;
  // The slider proposes a gain; frequency and Q stay as the model holds them.
  const int value = screen_rules::kBandGainTenths.Clamp(row.slider->GetValue());
  const float gain = static_cast<float>(value) / 10.0f;
  DebugLog(L"SetEqSlider value(%d) freq(%d) Q(%.2f) band(%d) channel(%d)\n", value, bands[band].freq,
           static_cast<double>(bands[band].eqFactor), band, ch);
  CommitBand(band, gain, bands[band].eqFactor, bands[band].freq, BandEntry::kSlider);
}

void EqualizerManager::OnEqEnable(int band) {
  DebugLog(L"OnEqEnable mEqIndex %d\n", band);
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  const std::span<tuning::EqBand> bands = tuning::BandsOf(live, ch);
  if (!tuning::IsValidChannel(ch) || !IsValidBand(bands, band)) return;
  tuning::EqBand& b = bands[band];
  // The box switches a band that is heard off (its gain kept) and a switched-off band with a
  // gain on again; a band at 0 dB has nothing to switch.
  const bool heard = live.channels[ch].bypass != 1 && b.enable != 0 && std::fabs(b.eqGain) > kGainEpsilon;
  bool changed = false;
  if (heard) {
    b.enable = 0;
    changed = true;
  } else if (b.enable == 0 && std::fabs(b.eqGain) > kGainEpsilon) {
    b.enable = 1;
    changed = true;
  }
  if (changed) {
    mSend.Band(Model().live, ch, band);
    const int partner = PartnerOf(ch);
    const std::span<tuning::EqBand> partnerBands =
        partner >= 0 ? tuning::BandsOf(live, partner) : std::span<tuning::EqBand>();
    if (partner >= 0 && IsValidBand(partnerBands, band)) {
      partnerBands[band].enable = b.enable;
      mSend.Band(Model().live, partner, band);
    }
    UpdateEqualizer(-1);
  }
  RenderBands();
}

void EqualizerManager::SetEqFreqUp(int band, bool up) {
  DebugLog(L"SetEqFreqUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band)) return;
  const tuning::EqBand& b = bands[band];
  if ((up && b.freq >= tuning::kMaxFrequency) || (!up && b.freq <= tuning::kMinFrequency)) return;
  CommitBand(band, b.eqGain, b.eqFactor, edit_rules::FreqStep(b.freq, up), BandEntry::kEdit);
  RenderBands();
}

void EqualizerManager::SetEqGainUp(int band, bool up) {
  DebugLog(L"SetEqGainUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band)) return;
  const tuning::EqBand& b = bands[band];
  const int tenths = static_cast<int>(std::lround(b.eqGain * 10.0f));
  const int next = screen_rules::kBandGainTenths.Clamp(tenths + (up ? 1 : -1));
  if (next == tenths) return;
  CommitBand(band, static_cast<float>(next) / 10.0f, b.eqFactor, b.freq, BandEntry::kEdit);
  RenderBands();
}

void EqualizerManager::SetEqQUp(int band, bool up) {
  DebugLog(L"SetEqQUp index(%d) up(%d)\n", band, up ? 1 : 0);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, band)) return;
  const tuning::EqBand& b = bands[band];
  // One step is one tenth, the least the processor can tell apart.
  const float q = screen_rules::QAsSent(b.eqFactor);
  const float next = screen_rules::QOfEntry(q + (up ? screen_rules::kQStep : -screen_rules::kQStep));
  if (std::fabs(next - q) < kGainEpsilon) return;
  CommitBand(band, b.eqGain, next, b.freq, BandEntry::kEdit);
  RenderBands();
}

void EqualizerManager::BandProposed(int index, const tuning::EqBand& band, bool released) {
  DebugLogA("%s cmd %d index %d\n", "EqualizerCallback", 0, index);
  // A drag from press to release is one step.
  const CControlUI* row = index >= 0 && index < MainControls::kBands ? mC.bands[index].gain : nullptr;
  GestureScope gesture(*this, "curve band " + std::to_string(index), row, true, released);
  const tuning::TuningProfile& live = Model().live;
  const std::span<const tuning::EqBand> bands = tuning::BandsOf(live, live.currChannel);
  if (!IsValidBand(bands, index)) return;
  // A Q the drag left alone is the stored one, whatever its hundredths.
  const float stored = bands[index].eqFactor;
  const float q = std::fabs(band.eqFactor - stored) < 0.005f ? stored : screen_rules::QOfEntry(band.eqFactor);
  CommitBand(index, TenthsOf(band.eqGain), q, band.freq, BandEntry::kCurve);
}

void EqualizerManager::CrossoverProposed(bool highPass, int freq, bool released) {
  DebugLogA("%s cmd %d index %d\n", "EqualizerCallback", highPass ? 1 : 2, 0);
  GestureScope gesture(*this, highPass ? "curve hp" : "curve lp", highPass ? mC.hpFreq : mC.lpFreq, true, released);
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch) || freq < tuning::kMinFrequency || freq > tuning::kMaxFrequency) return;
  DebugLog(L"EqualizerCallback mLpFreq(%d)\n", freq);
  const int partner = PartnerOf(ch);
  for (int c : {ch, partner}) {
    if (c < 0) continue;
    tuning::Crossover& x = live.channels[c].crossover;
    (highPass ? x.hp : x.lp).SetFs(freq);
  }
  mSend.Filter(Model().live, ch, highPass);
  mSend.Filter(Model().live, partner, highPass);
  RenderCrossover();
  dspmath::Curve grid;
  tuning::ComputeChannelCurve(live, ch, grid, mCurves[ch]);
  if (partner >= 0) tuning::ComputeChannelCurve(live, partner, grid, mCurves[partner]);
  RenderCurveLater(-1);
}

void EqualizerManager::RenderCurveLater(int band) {
  mCurveBand = band;
  if (mCurveRenderPending) return;
  mCurveRenderPending = true;
  QTimer::singleShot(0, mWindow != nullptr ? static_cast<QObject*>(mWindow) : qApp, [this] {
    mCurveRenderPending = false;
    RenderCurve(mCurveBand);
  });
}
