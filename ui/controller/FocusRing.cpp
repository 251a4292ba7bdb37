// Keyboard walks between the main window's edit fields: Left and Right go round one ring of
// fields, Enter goes down a band's column. Moving is all they do; the field that is left
// commits its value through its own "killfocus".
#include <vector>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/EditUI.h"

namespace {

void FocusOn(CEditUI* e) {
  if (e != nullptr) e->setFocus(Qt::OtherFocusReason);
}

bool IsBandField(const QString& name) {
  return name.startsWith(QLatin1String("eq_freq_")) || name.startsWith(QLatin1String("eq_q_")) ||
         name.startsWith(QLatin1String("eq_gain_"));
}

void LogLeavingBand(const QString& from, const CEditUI* e) {
  DebugLogA("on eq %s killfocus index ", from.toStdString().c_str());
  DebugLogA("%d\n", e != nullptr ? e->GetUserDataInt() : 0);
}

}  // namespace

void EqualizerManager::MoveFocus(const QString& from, bool forward) {
  const tuning::TuningProfile& live = Model().live;
  const int n = std::min<int>(static_cast<int>(tuning::BandsOf(live, live.currChannel).size()), MainControls::kBands);
  std::vector<CEditUI*> ring;
  ring.push_back(mC.mainVolumeEdit);
  for (int i = 0; i < n; ++i) ring.push_back(mC.bands[i].freq);
  for (int i = 0; i < n; ++i) ring.push_back(mC.bands[i].q);
  for (int i = 0; i < n; ++i) ring.push_back(mC.bands[i].gain);
  for (const MainControls::Channel& c : mC.channels) ring.push_back(c.volumeEdit);
  for (const MainControls::Channel& c : mC.channels) ring.push_back(c.delayEdit);
  ring.push_back(mC.hpFreq);
  ring.push_back(mC.lpFreq);

  int at = -1;
  for (int i = 0; i < static_cast<int>(ring.size()); ++i)
    if (ring[i] != nullptr && ring[i]->GetName() == from) at = i;
  if (at < 0) return;  // not in the ring (the speaker delays, for one)
  if (IsBandField(from)) LogLeavingBand(from, ring[at]);

  const int size = static_cast<int>(ring.size());
  CEditUI* target = ring[(at + (forward ? 1 : size - 1)) % size];
  // In graphic mode the frequency and Q fields are off: the walk passes them by.
  if (n > 0 && forward && ring[at] == mC.mainVolumeEdit) {
    CEditUI* freq0 = mC.bands[0].freq;
    target = freq0 != nullptr && freq0->IsEnabled() ? freq0 : mC.bands[0].gain;
  } else if (n > 0 && !forward && ring[at] == mC.bands[0].gain) {
    CEditUI* lastQ = mC.bands[n - 1].q;
    target = lastQ != nullptr && lastQ->IsEnabled() ? lastQ : mC.mainVolumeEdit;
  }
  FocusOn(target);
}

void EqualizerManager::MoveFocusDown(const QString& from) {
  const tuning::TuningProfile& live = Model().live;
  const int n = std::min<int>(static_cast<int>(tuning::BandsOf(live, live.currChannel).size()), MainControls::kBands);
  // The column, band after band: frequency, Q, gain.
  std::vector<CEditUI*> column;
  for (int i = 0; i < n; ++i) {
    column.push_back(mC.bands[i].freq);
    column.push_back(mC.bands[i].q);
    column.push_back(mC.bands[i].gain);
  }
  const int size = static_cast<int>(column.size());
  for (int at = 0; at < size; ++at) {
    if (column[at] == nullptr || column[at]->GetName() != from) continue;
    LogLeavingBand(from, column[at]);
    // In graphic mode the frequency and Q fields are off: Enter goes on to the next gain.
    for (int k = 1; k < size; ++k) {
      CEditUI* target = column[(at + k) % size];
      if (target != nullptr && target->IsEnabled()) {
        FocusOn(target);
        return;
      }
    }
    return;
  }
}
