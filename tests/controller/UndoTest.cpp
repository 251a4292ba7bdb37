// Undo, redo and A/B on the main window against the in-process virtual processor: every kind of
// gesture is one step, taken back in the model, on screen and in the processor.
#include <QLineEdit>
#include <functional>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EditHistory.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ComboUI.h"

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
    installer = true;  // the tool windows are offered
    Start();
    Clear();
  }
  // What the processor holds of the settings an edit may change: the live scene and the unit's
  // source, master, KTV, noise threshold and power-off delay.
  struct DeviceSettings {
    sim::SceneSettings live;
    uint8_t source;
    int8_t mainVolume;
    uint8_t mute;
    std::array<uint16_t, sim::kKtvItems + 1> ktv;
    int8_t threshold;
    uint16_t powerOffMs;
    bool operator==(const DeviceSettings&) const = default;
  };
  DeviceSettings Device() {
    Settle();
    const sim::ProcessorState st = vp->State();
    return {st.live, st.unit.source, st.unit.mainVolume, st.unit.mute, st.unit.ktv, st.unit.threshold, st.unit.powerOffMs};
  }

 public:
  // A tool window of the advanced menu, opened as the main window opens it; body runs on it
  // once it is up, then it is closed with its confirm.
  void InTool(const char* item, const std::function<void(WindowImplBase&)>& body) {
    bool ran = false;
    WhenModal([&](WindowImplBase& tool) {
      body(tool);
      ran = true;
      tool.Close(1);
    });
    ASSERT_TRUE(w->OpenTool(QString::fromLatin1(item)));
    EXPECT_TRUE(ran) << item;
  }
  static void Drag(CSliderUI* s, std::initializer_list<int> values) {
    ASSERT_NE(s, nullptr);
    for (int v : values) {
      s->SetValue(v);
      s->Notify(DUI_MSGTYPE_VALUECHANGED_MOVE);
    }
    s->Notify(DUI_MSGTYPE_VALUECHANGED);
  }
  static void Commit(WindowImplBase& tool, const char* field, const char* text) {
    auto* e = tool.FindControl<CEditUI>(QString::fromLatin1(field));
    ASSERT_NE(e, nullptr) << field;
    e->setText(QString::fromLatin1(text));
    e->Notify(DUI_MSGTYPE_RETURN);
  }

 protected:
  bool Said(const std::string& text) {
    for (const auto& d : dialogs.shown)
      if (d.text == text) return true;
    return false;
  }
  // What the screen shows of the settings the test touches.
  std::vector<std::string> Screen() {
    std::vector<std::string> out;
    for (const char* n : {"eq_gain_4", "eq_gain_5", "eq_q_5", "edit_main_volume", "edit_ch_delay_2", "edit_ch_volume_3",
                          "ch_output_btn_5", "hp_freq", "btn_bypass"})
      out.push_back(Text(QString::fromLatin1(n)));
    for (const char* n : {"ch_mute_1", "ch_phase_4", "option_ch_in3_6", "btn_link_output", "btn_lock_output"})
      out.push_back(C(QString::fromLatin1(n))->IsSelected() ? "on" : "off");
    out.push_back("source " + std::to_string(C<CComboUI>("btn_input_source")->GetCurSel()));
    return out;
  }
};

// Each kind of edit is one step: undo brings model, screen and processor back, redo forward.
TEST_F(UndoTest, EveryKindOfGestureIsOneStepUndoneAndRedoneEverywhere) {
  struct Gesture {
    const char* what;
    std::function<void(UndoTest&)> run;
    size_t steps = 1;                                // the gestures run makes
    std::function<void(UndoTest&)> setup = nullptr;  // before the gesture, not part of it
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
       },
       2},
      // The virtual processor starts on a source code the tool does not offer (shown as the
      // fallback): one chosen first makes it hold a real one to come back to.
      {"input source", [](UndoTest& t) { t.C<CComboUI>("btn_input_source")->SelectItem(5, true); }, 1,
       [](UndoTest& t) {
         t.C<CComboUI>("btn_input_source")->SelectItem(5, true);
         t.C<CComboUI>("btn_input_source")->SelectItem(4, true);
       }},
      // Input 3 exists with a six-input source only: choosing it is a gesture of its own.
      {"input routing", [](UndoTest& t) { ClickOn(*t.w, "option_ch_in3_6"); }, 1,
       [](UndoTest& t) { t.C<CComboUI>("btn_input_source")->SelectItem(4, true); }},
      {"link with copy", [](UndoTest& t) {
         t.dialogs.answers.push_back(1);
         ClickOn(*t.w, "btn_link_output");
       }},
      {"output reset", [](UndoTest& t) {
         t.dialogs.answers.push_back(2);  // emptied
         ClickOn(*t.w, "btn_reset_output");
       }},
      // The tool windows that change settings.
      {"mixer box", [](UndoTest& t) { t.InTool("advance_item_mixer", [](WindowImplBase& m) { ClickOn(m, "box_enable_3_1"); }); }},
      {"mixer level drag",
       [](UndoTest& t) {
         t.InTool("advance_item_mixer",
                  [](WindowImplBase& m) { Drag(m.FindControl<CSliderUI>("box_volume_2_0"), {90, 70, 50}); });
       }},
      {"KTV drag",
       [](UndoTest& t) {
         t.InTool("advance_item_ktv",
                  [](WindowImplBase& k) { Drag(k.FindControl<CSliderUI>("slider_mic_volume"), {10, 20, 30}); });
       }},
      {"KTV howling box", [](UndoTest& t) { t.InTool("advance_item_ktv", [](WindowImplBase& k) { ClickOn(k, "option_howling_control"); }); }},
      {"noise threshold typed",
       [](UndoTest& t) { t.InTool("advance_item_noise_threshold", [](WindowImplBase& n) { Commit(n, "value_edt", "-40"); }); }},
      {"power-off delay typed",
       [](UndoTest& t) { t.InTool("advance_item_poweroff_delay", [](WindowImplBase& p) { Commit(p, "value_edt", "750"); }); }},
      {"time alignment applied",
       [](UndoTest& t) {
         std::array<float, tuning::kChannelCount> ms{}, cm{};
         for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
           ms[ch] = 0.5f * static_cast<float>(ch);
           cm[ch] = 100.0f + static_cast<float>(ch);
         }
         t.Eq().ApplyTimeAlignment(ms, cm, 25.0f);
       }},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.what);
    if (g.setup) g.setup(*this);
    Eq().ClearHistory();
    const tuning::TuningProfile before = Live();
    const std::vector<std::string> shownBefore = Screen();
    const DeviceSettings deviceBefore = Device();
    g.run(*this);
    const tuning::TuningProfile after = Live();
    const std::vector<std::string> shownAfter = Screen();
    ASSERT_FALSE(DiffSettings(before, after).empty()) << "the gesture changed nothing";
    const DeviceSettings deviceAfter = Device();
    ASSERT_FALSE(deviceAfter == deviceBefore) << "the gesture sent nothing";
    const size_t steps = Eq().History().UndoSteps();
    // One gesture, one step.
    EXPECT_EQ(steps, g.steps);
    for (size_t i = 0; i < steps; ++i) Eq().Undo();
    EXPECT_TRUE(DiffSettings(before, Live()).empty());
    EXPECT_EQ(Screen(), shownBefore);
    EXPECT_EQ(Device(), deviceBefore);
    for (size_t i = 0; i < steps; ++i) Eq().Redo();
    EXPECT_TRUE(DiffSettings(after, Live()).empty());
    EXPECT_EQ(Screen(), shownAfter);
    EXPECT_EQ(Device(), deviceAfter);
    for (size_t i = 0; i < steps; ++i) Eq().Undo();
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    EXPECT_FALSE(Said("${undo_send_failed}"));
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

// An undo the processor does not take (refused, or never answered) keeps its step, shows again
// what the processor was left with, and says so; taken again once the processor answers, it
// goes through.
TEST_F(UndoTest, AnUndoTheProcessorDoesNotTakeKeepsItsStepAndSaysSo) {
  struct Case {
    const char* what;
    std::function<void(sim::VirtualProcessor&, int)> fault;  // n commands from now fail
  };
  // A refusal changes nothing; an unanswered command may have been taken, and is sent back.
  const Case cases[] = {
      {"refused", [](sim::VirtualProcessor& p, int n) { p.RefuseNextSets(device::CMD_DSP, device::DSP_EQ_CH, n); }},
      {"not answered", [](sim::VirtualProcessor& p, int n) { p.DropNextReplies(n); }},
  };
  Type("eq_gain_6", "2.0");  // the EQ stays heard: the undo below sends one band and no bypass
  const char* gains[] = {"3.5", "-2.5"};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    const tuning::TuningProfile before = Live();
    const DeviceSettings deviceBefore = Device();
    Type("eq_gain_5", gains[k++]);
    const tuning::TuningProfile after = Live();
    const std::vector<std::string> shownAfter = Screen();
    const DeviceSettings deviceAfter = Device();
    const size_t steps = Eq().History().UndoSteps();
    const std::string name = Eq().History().UndoName();
    c.fault(*vp, 1);
    Eq().Undo();
    WAIT_TRUE(Said("${undo_send_failed}"), 5000);
    EXPECT_FALSE(Eq().StepSendsPending());
    EXPECT_EQ(Eq().History().UndoSteps(), steps);
    EXPECT_EQ(Eq().History().UndoName(), name);
    EXPECT_FALSE(Eq().History().CanRedo());
    EXPECT_TRUE(DiffSettings(after, Live()).empty());
    EXPECT_EQ(Screen(), shownAfter);
    EXPECT_EQ(Device(), deviceAfter) << "the processor is brought back to what is shown";
    EXPECT_EQ(C("btn_undo")->GetToolTip().toStdString(), "Undo " + name);

    dialogs.shown.clear();
    c.fault(*vp, 0);
    Eq().Undo();
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(DiffSettings(before, Live()).empty());
    EXPECT_EQ(Device(), deviceBefore);
    EXPECT_TRUE(Eq().History().CanRedo());
    Eq().Redo();  // the next case starts from the edit made
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    Eq().ClearHistory();
  }
}

// An A/B switch the processor does not take is put back like an undo: the slot before is shown
// again with its settings, the processor is brought back to them, the history is as before the
// switch (the step taken back still there to redo), and the user is told. Switched again once
// the processor answers, it goes through.
TEST_F(UndoTest, AnABSwitchTheProcessorDoesNotTakeShowsTheSlotBeforeAgainAndSaysSo) {
  struct Case {
    const char* what;
    std::function<void(sim::VirtualProcessor&)> fault;  // the next band command fails
  };
  const Case cases[] = {
      {"refused", [](sim::VirtualProcessor& p) { p.RefuseNextSets(device::CMD_DSP, device::DSP_EQ_CH, 1); }},
      {"not answered", [](sim::VirtualProcessor& p) { p.DropNextReplies(1); }},
  };
  Type("eq_gain_6", "2.0");  // the EQ stays heard: a switch sends one band and no bypass
  ClickOn(*w, "btn_store_a");
  const DeviceSettings deviceA = Device();
  ClickOn(*w, "btn_store_b");
  Type("eq_gain_9", "-4.0");  // B differs from A in band 10
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Eq().CurrentSlot(), 1);
    // A step taken back, to be redone after the failed switch as before it.
    Type("eq_gain_3", "1.5");
    Eq().Undo();
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    const tuning::TuningProfile b = Live();
    const std::vector<std::string> shownB = Screen();
    const DeviceSettings deviceB = Device();
    const size_t undoSteps = Eq().History().UndoSteps();
    const std::string undoName = Eq().History().UndoName();
    const std::string redoName = Eq().History().RedoName();
    dialogs.shown.clear();

    c.fault(*vp);
    ClickOn(*w, "btn_ab");
    WAIT_TRUE(Said("${ab_send_failed}"), 5000);
    EXPECT_FALSE(Eq().StepSendsPending());
    EXPECT_EQ(Eq().CurrentSlot(), 1);
    EXPECT_TRUE(C("btn_store_b")->IsSelected());
    EXPECT_FALSE(C("btn_store_a")->IsSelected());
    EXPECT_TRUE(DiffSettings(b, Live()).empty());
    EXPECT_EQ(Screen(), shownB);
    EXPECT_EQ(Device(), deviceB);
    EXPECT_EQ(Eq().History().UndoSteps(), undoSteps);
    EXPECT_EQ(Eq().History().UndoName(), undoName);
    EXPECT_EQ(Eq().History().RedoName(), redoName);
    EXPECT_EQ(Texts(), std::vector<std::string>{"${ab_send_failed}"});

    // Once the processor answers, the same switch goes through, and back.
    dialogs.shown.clear();
    ClickOn(*w, "btn_ab");
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    EXPECT_EQ(Eq().CurrentSlot(), 0);
    EXPECT_EQ(Text("eq_gain_9"), "0.0");
    EXPECT_EQ(Device(), deviceA);
    ClickOn(*w, "btn_ab");
    WAIT_TRUE(!Eq().StepSendsPending(), 5000);
    EXPECT_EQ(Eq().CurrentSlot(), 1);
    EXPECT_EQ(Device(), deviceB);
    EXPECT_TRUE(dialogs.shown.empty());
  }
}

// The processor going away while an undo's commands wait in the queue: the step stays, the screen
// shows what it showed, and the user is told. Once the processor is back, the tool and the
// processor agree, whether the user sends the tool's settings or reads the processor's.
TEST_F(UndoTest, AProcessorGoneDuringAnUndoKeepsTheStepAndAgreesOnceBack) {
  struct Case {
    const char* what;
    int answer;  // to the question about settings changed while no processor was there
  };
  for (const Case c : {Case{"send the tool's", 1}, Case{"read the processor's", 2}}) {
    SCOPED_TRACE(c.what);
    // One step that sends a command for each output (other delays in each case).
    std::array<float, tuning::kChannelCount> ms{}, cm{};
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      ms[ch] = static_cast<float>(c.answer) + 0.5f * static_cast<float>(ch);
      cm[ch] = 100.0f + static_cast<float>(ch);
    }
    Eq().ApplyTimeAlignment(ms, cm, 25.0f);
    ASSERT_EQ(Eq().History().UndoSteps(), 1u);
    const std::string name = Eq().History().UndoName();
    const tuning::TuningProfile after = Live();
    const std::vector<std::string> shownAfter = Screen();
    Settle();
    dialogs.shown.clear();
    dialogs.answer = c.answer;

    vp->UnplugAfterExchanges(2);  // the second delay finds the processor gone, six still queued
    Eq().Undo();
    WAIT_TRUE(Said("${undo_send_failed}") && Said("${device_plugout}"), 5000);
    EXPECT_FALSE(Eq().StepSendsPending());
    EXPECT_EQ(Eq().State(), State::kNotConnected);
    EXPECT_EQ(Eq().History().UndoSteps(), 1u);
    EXPECT_EQ(Eq().History().UndoName(), name);
    EXPECT_FALSE(Eq().History().CanRedo());
    EXPECT_TRUE(DiffSettings(after, Live()).empty());
    EXPECT_EQ(Screen(), shownAfter);

    vp->Plug();
    WAIT_EQ(Eq().State(), State::kConnected, 10000);
    WaitAttemptEnded();
    WAIT_TRUE(!Eq().WorkRunning(), 10000);
    Settle();
    // Put back after the link had closed, the settings shown count as changed while no processor
    // was there, so the user is asked which to keep (put back before, the processor is read).
    if (c.answer == 1 && Said("${offline_edits_ask}")) {
      EXPECT_TRUE(DiffSettings(after, Live()).empty()) << "the settings shown went to the processor";
    }
    // Read back from the processor, the settings are those the tool showed.
    const tuning::TuningProfile shown = Live();
    Eq().ReadDeviceAgain();
    WaitAttemptEnded();
    EXPECT_EQ(DiffSettings(shown, Live()), std::vector<SettingChange>{});
  }
}
