// The undo history and the settings difference behind undo and A/B, without a window.
#include <gtest/gtest.h>

#include <functional>

#include "tuning/ModelHelpers.h"
#include "ui/controller/EditHistory.h"

namespace {

using Kind = SettingChange::Kind;
using tuning::TuningProfile;

TuningProfile WithBandGain(TuningProfile p, int ch, int band, float gain) {
  tuning::BandsOf(p, ch)[band].eqGain = gain;
  return p;
}

TEST(DiffSettingsTest, NamesEachDifferingSettingOnceInTheOrderAProcessorTakesThem) {
  const TuningProfile a;
  struct Case {
    const char* what;
    std::function<void(TuningProfile&)> change;
    std::vector<SettingChange> expected;
  };
  const Case cases[] = {
      {"nothing", [](TuningProfile&) {}, {}},
      {"view state only",
       [](TuningProfile& p) {
         p.currChannel = 3;
         p.showChEqualizer[2] = 1;
       },
       {}},
      {"one band", [](TuningProfile& p) { tuning::BandsOf(p, 2)[7].eqGain = 3.0f; }, {{Kind::kBand, 2, 7}}},
      {"band and bypass",
       [](TuningProfile& p) {
         tuning::BandsOf(p, 0)[1].eqFactor = 2.0f;
         p.channels[0].bypass = 0;
       },
       {{Kind::kBand, 0, 1}, {Kind::kBypass, 0, 0}}},
      {"type before its filter, link last",
       [](TuningProfile& p) {
         p.linkMode = 1;
         p.outputs[5] = 3;
         p.channels[5].crossover.hp.SetFs(300);
       },
       {{Kind::kType, 5, 0}, {Kind::kHighPass, 5, 0}, {Kind::kLink, 0, 0}}},
      {"strip and master",
       [](TuningProfile& p) {
         p.mainVolume = -30;
         p.channels[4].gain = -3.0f;
         p.channels[4].delay = 1.0f;
         p.channels[6].mute = 1;
         p.channels[6].phase = 1;
       },
       {{Kind::kMainVolume, 0, 0}, {Kind::kLevel, 4, 0}, {Kind::kDelay, 4, 0}, {Kind::kMute, 6, 0}, {Kind::kPhase, 6, 0}}},
      {"routing",
       [](TuningProfile& p) {
         p.source = 4;
         p.inputs[4][1] ^= 0b100;
         p.inputMixTrim[4][2][1] = 50;
       },
       {{Kind::kSource, 0, 0}, {Kind::kMix, 1, 4}, {Kind::kMixTrim, 1, 4 * tuning::kMixInputCount + 2}}},
  };
  for (const Case& c : cases) {
    TuningProfile b = a;
    c.change(b);
    EXPECT_EQ(DiffSettings(a, b), c.expected) << c.what;
    EXPECT_EQ(DiffSettings(b, a).size(), c.expected.size()) << c.what << ": the way back names the same";
  }
}

TEST(EditHistoryTest, ADragIsOneStepAndItsUndoSendsEachSettingOnce) {
  EditHistory h;
  TuningProfile now;
  const TuningProfile start = now;
  for (int i = 1; i <= 100; ++i) {
    const TuningProfile before = now;
    now = WithBandGain(now, 0, 4, static_cast<float>(i) / 10.0f);
    h.Record("curve band 5", "Band 5 gain", before, now, true, i == 100);
  }
  EXPECT_EQ(h.UndoSteps(), 1u);
  EXPECT_EQ(h.UndoName(), "Band 5 gain");
  TuningProfile restore, left;
  ASSERT_TRUE(h.Undo(restore, left));
  EXPECT_EQ(restore, start);
  EXPECT_EQ(left, now);
  EXPECT_EQ(DiffSettings(left, restore), (std::vector<SettingChange>{{Kind::kBand, 0, 4}}));
  ASSERT_TRUE(h.CanRedo());
  ASSERT_TRUE(h.Redo(restore, left));
  EXPECT_EQ(restore, now);
  EXPECT_FALSE(h.CanRedo());

  // A released drag is closed: the next drag of the same band is a step of its own.
  const TuningProfile before = now;
  now = WithBandGain(now, 0, 4, -1.0f);
  h.Record("curve band 5", "Band 5 gain", before, now, true, true);
  EXPECT_EQ(h.UndoSteps(), 2u);
}

TEST(EditHistoryTest, StepsAreGesturesKeptUpToTheLimitAndClearedWhole) {
  EditHistory h;
  TuningProfile now;
  // Other gestures close the open one; a gesture that changed nothing is no step.
  TuningProfile before = now;
  h.Record("edit_ch_volume_1", "Output 2 level", before, now, false, true);
  EXPECT_FALSE(h.CanUndo());
  // Back to where the gesture started: nothing to undo for it.
  const TuningProfile start = now;
  TuningProfile moved = now;
  moved.mainVolume = -59;
  h.Record("slider_main_volume", "Master volume", start, moved, true, false);
  h.Record("slider_main_volume", "Master volume", moved, start, true, true);
  EXPECT_FALSE(h.CanUndo());
  for (int i = 0; i < static_cast<int>(EditHistory::kLimit) + 5; ++i) {
    before = now;
    now.mainVolume = -(i % 50) - 1 == now.mainVolume ? -55 : -(i % 50) - 1;
    h.Record(i % 2 == 0 ? "a" : "b", "Master volume", before, now, true, false);
  }
  EXPECT_EQ(h.UndoSteps(), EditHistory::kLimit) << "the oldest steps dropped first";


  // A new edit after an undo drops what could have been redone.
  TuningProfile restore, left;
  ASSERT_TRUE(h.Undo(restore, left));
  EXPECT_EQ(h.RedoSteps(), 1u);
  h.Record("main_mute", "Master mute", restore, [&] {
    TuningProfile p = restore;
    p.mainVolumeMute = 1;
    return p;
  }(), false, true);
  EXPECT_FALSE(h.CanRedo());

  // A failed send puts the step back.
  ASSERT_TRUE(h.Undo(restore, left));
  h.PutBackUndo();
  EXPECT_FALSE(h.CanRedo());
  EXPECT_EQ(h.UndoName(), "Master mute");

  EXPECT_EQ(h.Clear(), EditHistory::kLimit);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.CanRedo());
  EXPECT_EQ(h.UndoName(), "");
}

// A step whose commands did not reach the processor is withdrawn: the history is as it was before
// the step was recorded, the step it made unreachable to redo and the one the limit dropped
// included. Once anything else changed the history, the step stays.
TEST(EditHistoryTest, AWithdrawnStepLeavesTheHistoryAsBeforeIt) {
  TuningProfile now;
  TuningProfile restore, left;
  const auto edit = [&](EditHistory& h, const std::string& name) {
    const TuningProfile before = now;
    now.mainVolume = now.mainVolume <= -59 ? 0 : now.mainVolume - 1;
    h.Record(name, name, before, now, false, true);
  };
  // Every step's name, newest first, and what there is to redo.
  const auto steps = [&](EditHistory h) {
    std::vector<std::string> out;
    while (h.CanUndo()) {
      out.push_back(h.UndoName());
      h.Undo(restore, left);
    }
    out.push_back("redo: " + h.RedoName());
    return out;
  };

  // At the limit, the switch drops the oldest step; withdrawn, the step is back.
  EditHistory full;
  for (int i = 0; i < static_cast<int>(EditHistory::kLimit); ++i) edit(full, "step " + std::to_string(i));
  const std::vector<std::string> fullBefore = steps(full);
  edit(full, "switch");
  ASSERT_EQ(full.UndoSteps(), EditHistory::kLimit);
  ASSERT_TRUE(full.Withdraw());
  EXPECT_EQ(steps(full), fullBefore);
  EXPECT_FALSE(full.Withdraw()) << "once";

  // After an undo, the switch makes the step taken back unreachable; withdrawn, it can be redone.
  EditHistory h;
  edit(h, "a");
  edit(h, "b");
  ASSERT_TRUE(h.Undo(restore, left));
  const std::vector<std::string> before = steps(h);
  edit(h, "switch");
  ASSERT_FALSE(h.CanRedo());
  ASSERT_TRUE(h.Withdraw());
  EXPECT_EQ(steps(h), before);
  ASSERT_TRUE(h.Redo(restore, left));
  EXPECT_EQ(h.UndoName(), "b");

  const struct {
    const char* what;
    std::function<void(EditHistory&)> after;
  } changes[] = {
      {"the step extended",
       [&](EditHistory& e) {
         const TuningProfile b = now;
         now.mainVolume = 40;
         e.Record("switch", "switch", b, now, true, true);
       }},
      {"undone and put back",
       [&](EditHistory& e) {
         e.Undo(restore, left);
         e.PutBackUndo();
       }},
      {"cleared", [](EditHistory& e) { e.Clear(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    EditHistory e;
    edit(e, "a");
    const TuningProfile b = now;
    now.mainVolume = 30;
    e.Record("switch", "switch", b, now, true, false);  // an open step, so that extending it is possible
    ASSERT_EQ(e.UndoName(), "switch");
    c.after(e);
    EXPECT_FALSE(e.Withdraw());
  }
}

}  // namespace
