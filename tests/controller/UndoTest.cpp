// Undo, redo and A/B on the main window against the in-process virtual processor: every kind of
// gesture is one step, taken back in the model, on screen and in the processor.
#include <QLineEdit>
#include <functional>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditHistory.h"
#include "ui/controls/UIEqualizer.h"

class UndoTest : public ControllerTest {
 public:
  // For the table of gestures.
  using ControllerTest::C;
  using ControllerTest::Eq;
  using ControllerTest::Live;
  using ControllerTest::dialogs;
  using ControllerTest::w;
  void Type(const char* name, const char* text) {
    CEditUI* e = C<CEditUI>(QString::fromLatin1(name));
    e->setText(QString::fromLatin1(text));
    e->Notify(DUI_MSGTYPE_KILLFOCUS);
  }

 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    Start();
    Clear();
  }
  sim::SceneSettings Device() {
    Settle();
    return vp->State().live;
  }
  // What the screen shows of the settings the test touches.
  std::vector<std::string> Screen() {
    std::vector<std::string> out;
    for (const char* n : {"eq_gain_4", "eq_gain_5", "eq_q_5", "edit_main_volume", "edit_ch_delay_2", "edit_ch_volume_3",
                          "ch_output_btn_5", "hp_freq", "btn_bypass"})
      out.push_back(Text(QString::fromLatin1(n)));
    for (const char* n : {"ch_mute_1", "ch_phase_4", "option_ch_in3_6", "btn_link_output", "btn_lock_output"})
      out.push_back(C(QString::fromLatin1(n))->IsSelected() ? "on" : "off");
    return out;
  }
};

// Each kind of edit is one step: undo brings model, screen and processor back, redo forward.
TEST_F(UndoTest, EveryKindOfGestureIsOneStepUndoneAndRedoneEverywhere) {
  struct Gesture {
    const char* what;
    std::function<void(UndoTest&)> run;
  };
  const Gesture gestures[] = {
      {"typed band gain", [](UndoTest& t) { t.Type("eq_gain_5", "3.5"); }},
      {"band slider drag",
       [](UndoTest& t) {
         auto* s = t.C<CSliderUI>("eq_slider_4");
         for (int v : {10, 20, 30, 40}) {
           s->SetValue(v);
           s->Notify(DUI_MSGTYPE_VALUECHANGED_MOVE);
         }
         s->Notify(DUI_MSGTYPE_VALUECHANGED);
       }},
      {"key held on a Q",
       [](UndoTest& t) {
         for (int i = 0; i < 3; ++i) t.C("eq_q_5")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
       }},
      {"curve drag",
       [](UndoTest& t) {
         tuning::EqBand b = tuning::BandsOf(t.Live(), 0)[4];
         for (int i = 1; i <= 10; ++i) {
           b.eqGain = static_cast<float>(i);
           t.Eq().BandProposed(4, b, i == 10);
         }
       }},
      {"master volume", [](UndoTest& t) { t.Type("edit_main_volume", "-33"); }},
      {"delay", [](UndoTest& t) { t.Type("edit_ch_delay_2", "2.5"); }},
      {"level", [](UndoTest& t) { t.Type("edit_ch_volume_3", "-9"); }},
      {"mute", [](UndoTest& t) { ClickOn(*t.w, "ch_mute_1"); }},
      {"phase", [](UndoTest& t) { ClickOn(*t.w, "ch_phase_4"); }},
      {"crossover", [](UndoTest& t) { t.Type("hp_freq", "400"); }},
      {"output type", [](UndoTest& t) { t.Eq().SetOutputValue(5, QStringLiteral("output_item_empty")); }},
      {"a band, then the bypass",
       [](UndoTest& t) {
         t.Type("eq_gain_5", "2.0");
         t.dialogs.answer = 1;
         ClickOn(*t.w, "btn_bypass");
       }},
      {"input routing", [](UndoTest& t) {
         t.C<CComboUI>("btn_input_source")->SelectItem(4, true);
         ClickOn(*t.w, "option_ch_in3_6");
       }},
      {"link with copy", [](UndoTest& t) {
         t.dialogs.answers.push_back(1);
         ClickOn(*t.w, "btn_link_output");
       }},
      {"output reset", [](UndoTest& t) {
         t.dialogs.answers.push_back(2);  // emptied
         ClickOn(*t.w, "btn_reset_output");
       }},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.what);
    Eq().ClearHistory();
    const tuning::TuningProfile before = Live();
    const std::vector<std::string> shownBefore = Screen();
    const sim::SceneSettings deviceBefore = Device();
    g.run(*this);
    const tuning::TuningProfile after = Live();
    const std::vector<std::string> shownAfter = Screen();
    ASSERT_FALSE(DiffSettings(before, after).empty()) << "the gesture changed nothing";
    const size_t steps = Eq().History().UndoSteps();
    EXPECT_GE(steps, 1u);
    // Undo as often as the gesture took steps (a source change before a routing is a step too).
    for (size_t i = 0; i < steps; ++i) Eq().Undo();
    EXPECT_TRUE(DiffSettings(before, Live()).empty());
    EXPECT_EQ(Screen(), shownBefore);
    EXPECT_EQ(Device(), deviceBefore);
    for (size_t i = 0; i < steps; ++i) Eq().Redo();
    EXPECT_TRUE(DiffSettings(after, Live()).empty());
    EXPECT_EQ(Screen(), shownAfter);
    for (size_t i = 0; i < steps; ++i) Eq().Undo();
  }
}

TEST_F(UndoTest, AHundredStepDragIsOneStepAndItsUndoSendsEachSettingOnce) {
  tuning::EqBand b = tuning::BandsOf(Live(), 0)[7];
  for (int i = 1; i <= 100; ++i) {
    b.eqGain = static_cast<float>(i % 36 - 18) * 0.5f;
    Eq().BandProposed(7, b, i == 100);
  }
  EXPECT_EQ(Eq().History().UndoSteps(), 1u);
  EXPECT_EQ(C("btn_undo")->GetToolTip().toStdString(), "Undo Band 8 gain");
  EXPECT_TRUE(C("btn_undo")->IsEnabled());
  EXPECT_FALSE(C("btn_redo")->IsEnabled());
  Clear();
  Eq().Undo();
  EXPECT_EQ(Sets(device::DSP_EQ_CH).size(), 1u);
  EXPECT_FALSE(C("btn_undo")->IsEnabled());
  EXPECT_TRUE(C("btn_redo")->IsEnabled());
}

// A read-out, a scene or a file load replaces the settings: their steps are gone.
TEST_F(UndoTest, AReadOutClearsTheHistory) {
  Type("eq_gain_5", "3.0");
  ASSERT_TRUE(Eq().History().CanUndo());
  Eq().ReadDeviceAgain();
  WaitAttemptEnded();
  EXPECT_FALSE(Eq().History().CanUndo());
  EXPECT_FALSE(C("btn_undo")->IsEnabled());
}

// Undo works on a tool without a processor, sending nothing.
TEST_F(UndoTest, UndoWithoutAProcessorChangesTheModelAndSendsNothing) {
  ClickOn(*w, "btnConnect");
  ASSERT_EQ(Eq().State(), State::kNotConnected);
  ClearSent();
  const tuning::TuningProfile before = Live();
  Type("edit_ch_volume_2", "-20");
  ASSERT_NE(Live().channels[2].gain, before.channels[2].gain);
  Eq().Undo();
  EXPECT_TRUE(DiffSettings(before, Live()).empty());
  EXPECT_EQ(Text("edit_ch_volume_2"), QString::asprintf("%ddB", static_cast<int>(before.channels[2].gain)).toStdString());
  EXPECT_TRUE(Sent().empty());
}

// A/B sends only what differs between the slots, each way.
TEST_F(UndoTest, SwitchingBetweenAAndBSendsOnlyTheDifferences) {
  EXPECT_FALSE(C("btn_ab")->IsEnabled());
  Type("eq_gain_6", "2.0");  // the EQ is heard: the bypass stays as it is between the slots
  ClickOn(*w, "btn_store_a");
  EXPECT_EQ(Eq().CurrentSlot(), 0);
  EXPECT_TRUE(Eq().HasSlot(0));
  ClickOn(*w, "btn_store_b");
  EXPECT_EQ(Eq().CurrentSlot(), 1);
  EXPECT_TRUE(C("btn_store_b")->IsSelected());
  Type("eq_gain_9", "-4.0");  // an edit while B is shown changes B
  ASSERT_TRUE(C("btn_ab")->IsEnabled());
  for (int slot : {0, 1, 0}) {
    SCOPED_TRACE(slot);
    Clear();
    ClickOn(*w, "btn_ab");
    EXPECT_EQ(Eq().CurrentSlot(), slot);
    const std::vector<Frame> sets = Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].sub, device::DSP_EQ_CH);
    EXPECT_EQ(sets[0].data[3], 9);
    EXPECT_EQ(Text("eq_gain_9"), slot == 0 ? "0.0" : "-4.0");
  }
  // An edit while A is shown changes A.
  Type("eq_gain_10", "1.0");
  Clear();
  ClickOn(*w, "btn_ab");  // to B: bands 9 and 10 differ
  EXPECT_EQ(Sets(device::DSP_EQ_CH).size(), 2u);
  Clear();
  ClickOn(*w, "btn_ab");
  EXPECT_EQ(Text("eq_gain_10"), "1.0");
}

// Ctrl+Z in a field being edited undoes the field's text, not a step.
TEST_F(UndoTest, CtrlZInAFieldBeingEditedUndoesItsText) {
  Type("eq_gain_3", "1.5");
  ASSERT_EQ(Eq().History().UndoSteps(), 1u);
  auto* field = qobject_cast<QLineEdit*>(C("eq_gain_3")->GetWidget());
  ASSERT_NE(field, nullptr);
  w->activateWindow();
  field->setFocus();
  WAIT_TRUE(field->hasFocus(), 2000);
  field->selectAll();
  QTest::keyClicks(field, "7");
  ASSERT_EQ(field->text().toStdString(), "7");
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text().toStdString(), "1.5") << "the field's own undo";
  EXPECT_EQ(Eq().History().UndoSteps(), 1u);
  EXPECT_FLOAT_EQ(tuning::BandsOf(Live(), 0)[3].eqGain, 1.5f);
  // Outside a field, Ctrl+Z takes the step back.
  C("equalizer")->GetWidget()->setFocus();
  QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Eq().History().UndoSteps(), 0u);
  QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Eq().History().UndoSteps(), 1u);
}
