#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tuning/TuningProfile.h"

// What the processor needs to go from one set of live settings to another: one entry per setting
// that differs, each named once however often it changed on the way (a 100-step drag undone is
// one band). The controller turns each into its command.
struct SettingChange {
  enum class Kind {
    kBand,        // ch, index = band
    kBypass,      // ch
    kHighPass,    // ch
    kLowPass,     // ch
    kLevel,       // ch
    kDelay,       // ch
    kMute,        // ch
    kPhase,       // ch
    kType,        // ch
    kMix,         // ch, index = source
    kMixTrim,     // ch, index = source * 8 + input
    kLock,
    kLink,
    kSource,
    kMainVolume,
    kMainMute,
    kKtv,             // index = KTV parameter id
    kNoiseThreshold,
    kPowerOffTime,
  };
  Kind kind;
  int ch = 0;
  int index = 0;
  bool operator==(const SettingChange&) const = default;
};

// The settings of `to` that differ from `from`, in the order a processor takes them (types and
// filters before bands, the bypass after its bands, the link last).
std::vector<SettingChange> DiffSettings(const tuning::TuningProfile& from, const tuning::TuningProfile& to);

// The undo history of the user's edits: each step holds the live settings before and after one
// gesture. A gesture that goes on (a drag, a key held down) extends its step; anything else
// closes it. At most kLimit steps are kept, the oldest dropped first.
class EditHistory {
 public:
  static constexpr size_t kLimit = 200;

  struct Step {
    std::string name;  // what the user did, as a language text with its arguments filled in
    tuning::TuningProfile before;
    tuning::TuningProfile after;
  };

  // One edit: `key` names the gesture ("eq_slider_3", "curve band 5"); while `continues` and
  // the last step is still open under the same key, the edit extends that step (its `before`
  // stays). An edit that changed nothing records nothing. `ends` closes the step.
  void Record(const std::string& key, const std::string& name, const tuning::TuningProfile& before,
              const tuning::TuningProfile& after, bool continues, bool ends);
  // Closes the open step, so that the next edit starts a new one.
  void EndGesture() { mOpen = false; }

  bool CanUndo() const { return !mUndo.empty(); }
  bool CanRedo() const { return !mRedo.empty(); }
  // The names of the step Undo and Redo would take ("" when none).
  std::string UndoName() const { return CanUndo() ? mUndo.back().name : std::string(); }
  std::string RedoName() const { return CanRedo() ? mRedo.back().name : std::string(); }
  // Takes the last step back: the settings to return to and those left, or false when none.
  bool Undo(tuning::TuningProfile& restore, tuning::TuningProfile& left);
  bool Redo(tuning::TuningProfile& restore, tuning::TuningProfile& left);
  // Puts a step taken back (its send failed) in place again.
  void PutBackUndo();
  void PutBackRedo();
  // Takes the step recorded last out again as though it had never been made (its commands did
  // not reach the processor): the steps taken back that it made unreachable come back, and so
  // does the oldest step if the limit had dropped it. Only while nothing else changed the history
  // since that step was recorded; false otherwise.
  bool Withdraw();
  // Forgets every step (a read-out, a scene or file load replaced the settings); returns how
  // many went.
  size_t Clear();
  size_t UndoSteps() const { return mUndo.size(); }
  size_t RedoSteps() const { return mRedo.size(); }
  // Counts every change of the steps (a step recorded, extended, taken, put back, withdrawn, the
  // history cleared): two equal readings mean the history did not change in between.
  uint64_t Changes() const { return mChanges; }

 private:
  // What recording the last step displaced, kept until the next change for Withdraw.
  struct Displaced {
    std::vector<Step> redo;
    std::optional<Step> oldest;
    uint64_t changes = 0;  // the reading of Changes() the recording left
  };

  std::deque<Step> mUndo;
  std::vector<Step> mRedo;
  std::string mOpenKey;
  bool mOpen = false;
  uint64_t mChanges = 0;
  std::optional<Displaced> mDisplaced;
};
