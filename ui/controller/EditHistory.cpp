/*
 * Compares two profiles setting by setting and keeps the undo and redo stacks, whose steps hold
 * whole profiles. Record pushes a step or extends the open one; Undo and Redo move a step to the
 * other stack and hand out both of its profiles. PutBackUndo and PutBackRedo reverse such a move,
 * and Withdraw reverses a recording. mOpen and mOpenKey decide whether the next edit may extend
 * the last step, and mChanges lets Withdraw see that nothing happened in between.
 */
#include "ui/controller/EditHistory.h"

#include <utility>

namespace {

using tuning::TuningProfile;
using Kind = SettingChange::Kind;

}  // namespace

std::vector<SettingChange> DiffSettings(const TuningProfile& from, const TuningProfile& to) {
  std::vector<SettingChange> out;
  const auto add = [&](Kind kind, int ch = 0, int index = 0) { out.push_back({kind, ch, index}); };
  if (from.source != to.source) add(Kind::kSource);
  if (from.mainVolume != to.mainVolume) add(Kind::kMainVolume);
  if (from.mainVolumeMute != to.mainVolumeMute) add(Kind::kMainMute);
  if (from.lockMode != to.lockMode) add(Kind::kLock);
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    const tuning::ChannelSettings& a = from.channels[ch];
    const tuning::ChannelSettings& b = to.channels[ch];
    if (from.outputs[ch] != to.outputs[ch]) add(Kind::kType, ch);
    if (!(a.crossover.hp == b.crossover.hp)) add(Kind::kHighPass, ch);
    if (!(a.crossover.lp == b.crossover.lp)) add(Kind::kLowPass, ch);
    const std::span<const tuning::EqBand> ba = tuning::BandsOf(from, ch);
    const std::span<const tuning::EqBand> bb = tuning::BandsOf(to, ch);
    // Stops at the shorter of the two band lists; a band that only one profile has gives no entry.
    for (size_t i = 0; i < ba.size() && i < bb.size(); ++i)
      if (!(ba[i] == bb[i])) add(Kind::kBand, ch, static_cast<int>(i));
    if (a.bypass != b.bypass) add(Kind::kBypass, ch);
    if (a.gain != b.gain) add(Kind::kLevel, ch);
    if (a.delay != b.delay) add(Kind::kDelay, ch);
    if (a.mute != b.mute) add(Kind::kMute, ch);
    if (a.phase != b.phase) add(Kind::kPhase, ch);
  }
  for (int s = 0; s < tuning::kSourceCount; ++s) {
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      if (from.inputs[s][ch] != to.inputs[s][ch]) add(Kind::kMix, ch, s);
      // Source and input share the one index field; EditCommands::Change splits them again with
      // the same kMixInputCount.
      for (int k = 0; k < tuning::kMixInputCount; ++k)
        if (from.inputMixTrim[s][k][ch] != to.inputMixTrim[s][k][ch])
          add(Kind::kMixTrim, ch, s * tuning::kMixInputCount + k);
    }
  }
  // A new mode and new partners give a single entry, because one link command carries both.
  if (from.linkMode != to.linkMode || from.linkOutputs != to.linkOutputs) add(Kind::kLink);
  for (int id = 1; id <= tuning::kKtvParameterCount; ++id)
    if (from.ktvValues[id] != to.ktvValues[id]) add(Kind::kKtv, 0, id);
  if (from.inputThreshold != to.inputThreshold) add(Kind::kNoiseThreshold);
  if (from.powerOffTime != to.powerOffTime) add(Kind::kPowerOffTime);
  return out;
}

void EditHistory::Record(const std::string& key, const std::string& name, const TuningProfile& before,
                         const TuningProfile& after, bool continues, bool ends) {
  // The stack can be empty while a continuing edit arrives, and back() below needs a step.
  const bool extend = continues && mOpen && mOpenKey == key && !mUndo.empty();
  if (extend) {
    // mDisplaced keeps its older reading, so Withdraw refuses a step once it has been extended.
    ++mChanges;
    // Only the end moves: a drag from 0 over 1 to 2 stays one step that undoes to 0.
    mUndo.back().after = after;
    // A gesture that went back to where it started leaves nothing to undo.
    if (mUndo.back().before == after) {
      mUndo.pop_back();
      mOpen = false;
      return;
    }
    mRedo.clear();
  } else {
    // An edit without effect returns before the redo steps are touched, so they stay available.
    if (before == after) {
      if (ends) mOpen = false;
      return;
    }
    ++mChanges;
    // A new edit makes the steps taken back unreachable; they are kept aside until the next
    // change in case this step is withdrawn.
    Displaced d;
    d.redo = std::move(mRedo);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    mRedo.clear();
    mUndo.push_back({name, before, after});
    // At most one step is over the limit here: the 201st push drops the oldest.
    if (mUndo.size() > kLimit) {
      d.oldest = std::move(mUndo.front());
      mUndo.pop_front();
    }
    d.changes = mChanges;
    mDisplaced = std::move(d);
  }
  mOpen = !ends;
  mOpenKey = key;
}

bool EditHistory::Withdraw() {
  // Equal counts prove that the last step is still the one recorded with mDisplaced.
  if (!mDisplaced || mDisplaced->changes != mChanges || mUndo.empty()) return false;
  ++mChanges;
  mUndo.pop_back();
  // The pop above has left 199 steps if the limit was hit, so this brings the stack back to 200.
  if (mDisplaced->oldest) mUndo.push_front(std::move(*mDisplaced->oldest));
  mRedo = std::move(mDisplaced->redo);
  mDisplaced.reset();
  mOpen = false;
  return true;
}

bool EditHistory::Undo(TuningProfile& restore, TuningProfile& left) {
  // Closes the gesture even if there is nothing to undo, so a drag still going on starts a new
  // step.
  mOpen = false;
  if (mUndo.empty()) return false;
  ++mChanges;
  mRedo.push_back(std::move(mUndo.back()));
  mUndo.pop_back();
  // The step has moved to mRedo, so its profiles are copied from there.
  restore = mRedo.back().before;
  left = mRedo.back().after;
  return true;
}

bool EditHistory::Redo(TuningProfile& restore, TuningProfile& left) {
  mOpen = false;
  if (mRedo.empty()) return false;
  ++mChanges;
  mUndo.push_back(std::move(mRedo.back()));
  mRedo.pop_back();
  restore = mUndo.back().after;
  left = mUndo.back().before;
  return true;
}

// Makes the same move as Redo but hands out no settings. It relies on the step just undone still
// being the last in mRedo.
void EditHistory::PutBackUndo() {
  if (mRedo.empty()) return;
  ++mChanges;
  mUndo.push_back(std::move(mRedo.back()));
  mRedo.pop_back();
}

void EditHistory::PutBackRedo() {
  if (mUndo.empty()) return;
  ++mChanges;
  mRedo.push_back(std::move(mUndo.back()));
  mUndo.pop_back();
}

size_t EditHistory::Clear() {
  // Counted before the stacks are emptied, as the caller gets the number of steps lost.
  const size_t gone = mUndo.size() + mRedo.size();
  mUndo.clear();
  mRedo.clear();
  mDisplaced.reset();
  mOpen = false;
  ++mChanges;
  return gone;
}
