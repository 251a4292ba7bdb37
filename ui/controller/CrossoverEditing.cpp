// Edits of the current channel's crossover: frequencies typed or stepped (the high-pass never
// above the low-pass), slopes and filter types; the link partner follows every edit.
#include <algorithm>

#include "platform/DebugLog.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditRules.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"

// Limits the value, writes it to the current channel and its link partner, then shows and sends
// it. Typed and stepped edits both end here, so the limit against the current channel's other
// filter is kept in one place.
void EqualizerManager::CommitCrossoverFreq(bool highPass, int64_t typed) {
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch)) return;
  const tuning::Crossover& x = live.channels[ch].crossover;
  int64_t freq = std::clamp<int64_t>(typed, tuning::kMinFrequency, tuning::kMaxFrequency);
  // Past the other filter it is pulled to it.
  if (highPass && typed > x.lp.fs) freq = x.lp.fs;
  // The raw typed value is compared, not the clamped one: with the high-pass at 80, a typed 50
  // becomes 80. The two filters may meet at the same frequency.
  if (!highPass && typed < x.hp.fs) freq = x.hp.fs;
  const int partner = PartnerOf(ch);
  // A negative partner means there is no second channel to write, so only ch changes.
  for (int c : {ch, partner}) {
    if (c < 0) continue;
    tuning::Crossover& cx = live.channels[c].crossover;
    (highPass ? cx.hp : cx.lp).SetFs(static_cast<int32_t>(freq));
  }
  // x refers into the live model, so it already holds the new value here; the field shows what was
  // accepted, not what was typed.
  if (CEditUI* field = highPass ? mC.hpFreq : mC.lpFreq)
    field->SetText(QString::asprintf("%dHz", highPass ? x.hp.fs : x.lp.fs));
  UpdateEqualizer(-1);
  mSend.Filter(Model().live, ch, highPass);
  mSend.Filter(Model().live, partner, highPass);
}

void EqualizerManager::SetHpFreqEdit() {
  // Without a field the value is 0, which the commit raises to kMinFrequency.
  const int64_t typed = mC.hpFreq != nullptr ? edit_rules::TypedFrequency(mC.hpFreq->GetText()) : 0;
  DebugLog(L"set hp freq to %d \n", static_cast<int>(typed));
  CommitCrossoverFreq(true, typed);
}

void EqualizerManager::SetLpFreqEdit() {
  const int64_t typed = mC.lpFreq != nullptr ? edit_rules::TypedFrequency(mC.lpFreq->GetText()) : 0;
  DebugLog(L"set lp freq to %d \n", static_cast<int>(typed));
  CommitCrossoverFreq(false, typed);
}

void EqualizerManager::SetHpFreqUp(bool up) {
  DebugLog(L"SetHpFreqUp up(%d)\n", up ? 1 : 0);
  const int ch = Model().live.currChannel;
  if (!tuning::IsValidChannel(ch) || mC.hpFreq == nullptr) return;
  const tuning::Crossover& x = Model().live.channels[ch].crossover;
  if ((up && x.hp.fs >= tuning::kMaxFrequency) || (!up && x.hp.fs <= tuning::kMinFrequency)) return;
  // Held at the low-pass: with that at 2000, a step that would land on 2050 gives 2000. The result
  // is written to the field because SetHpFreqEdit reads it back from there.
  const int freq = std::min(edit_rules::FreqStep(x.hp.fs, up), x.lp.fs);
  mC.hpFreq->SetText(QString::asprintf("%dHz", freq));
  SetHpFreqEdit();
}

void EqualizerManager::SetLpFreqUp(bool up) {
  DebugLog(L"SetLpFreqUp up(%d)\n", up ? 1 : 0);
  const int ch = Model().live.currChannel;
  if (!tuning::IsValidChannel(ch) || mC.lpFreq == nullptr) return;
  const tuning::Crossover& x = Model().live.channels[ch].crossover;
  if ((up && x.lp.fs >= tuning::kMaxFrequency) || (!up && x.lp.fs <= tuning::kMinFrequency)) return;
  // Mirror of the high-pass step: going down stops at the high-pass frequency.
  const int freq = std::max(edit_rules::FreqStep(x.lp.fs, up), x.hp.fs);
  mC.lpFreq->SetText(QString::asprintf("%dHz", freq));
  SetLpFreqEdit();
}

// The slope items are the orders 0..8 in turn; the type items the families 1..3.
void EqualizerManager::CommitFilterChoice(bool highPass, bool slope) {
  CComboUI* combo = slope ? (highPass ? mC.hpSlope : mC.lpSlope) : (highPass ? mC.hpType : mC.lpType);
  if (combo == nullptr) return;
  const int index = combo->GetCurSel();
  const wchar_t* log = slope ? (highPass ? L"set hp slop to %s index " : L"set lp slop to %s index ")
                             : (highPass ? L"set hp type to %s index " : L"set lp type to %s index ");
  DebugLog(log, combo->GetName().toUtf8().constData());
  DebugLog(L"%d\n", index);
  tuning::TuningProfile& live = Model().live;
  const int ch = live.currChannel;
  if (!tuning::IsValidChannel(ch) || index < 0) return;
  // Slope items count from 0 and type items from 1: index 2 is slope 2 but type 3.
  const int value = slope ? index : index + 1;
  if (value > (slope ? tuning::kMaxFilterSlope : tuning::kMaxFilterType)) return;
  const auto filterOf = [&](int c) -> tuning::FilterSettings& {
    return highPass ? live.channels[c].crossover.hp : live.channels[c].crossover.lp;
  };
  // Only the current channel is compared; choosing the value it already has ends here, with
  // nothing redrawn or sent.
  if ((slope ? filterOf(ch).slope : filterOf(ch).type) == value) return;
  const int partner = PartnerOf(ch);
  for (int c : {ch, partner}) {
    if (c < 0) continue;
    if (slope) {
      filterOf(c).SetSlope(value);
    } else {
      filterOf(c).SetType(value);
    }
  }
  UpdateEqualizer(-1);
  // Sent only after the loop has written both channels, since the commands are given the live
  // model.
  mSend.Filter(Model().live, ch, highPass);
  mSend.Filter(Model().live, partner, highPass);
}

void EqualizerManager::SetHpSlope() {
  CommitFilterChoice(true, true);
}

void EqualizerManager::SetLpSlope() {
  CommitFilterChoice(false, true);
}

void EqualizerManager::SetHpType() {
  CommitFilterChoice(true, false);
}

void EqualizerManager::SetLpType() {
  CommitFilterChoice(false, false);
}
