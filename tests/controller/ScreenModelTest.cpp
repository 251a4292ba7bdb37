// The screen as a view of the model: whichever way a setting reaches the model (a file shown or
// pushed, the processor's replies to a read-out), every control shows it; the input boxes follow
// one rule; Q goes in the tenths the processor takes; the operations' ends and the hot-plug
// faults of the connection.
#include <QFile>
#include <functional>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "platform/HotPlugMonitor.h"
#include "profiles/ProfileFile.h"
#include "tuning/ModelHelpers.h"
#include "ui/controls/UIEqualizer.h"

namespace {

bool WriteAll(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

constexpr const char* kProcessorPath = "HID#0483#5750#/dev/hidraw7";

}  // namespace

class ScreenModelTest : public ControllerTest {
 public:
  // For the tables' checks.
  using ControllerTest::C;
  using ControllerTest::Text;

 protected:
  // Runs the event loop until everything posted to the main window so far has been handled: a
  // marker behind it in the same queue, never a sleep.
  void Drain() {
    bool reached = false;
    QMetaObject::invokeMethod(w.get(), [&] { reached = true; }, Qt::QueuedConnection);
    WAIT_TRUE(reached, 5000);
  }
  // A scene file holding p, loaded through the scene menu.
  void LoadFile(tuning::TuningProfile p) {
    // A file of this model, also when written from a tool that had no processor.
    p.model = tuning::kSupportedModel;
    const QString path = dir.filePath(QStringLiteral("shown.spf"));
    ASSERT_TRUE(WriteAll(path, profiles::ProfileFile::SceneDocument(p)));
    dialogs.files.push_back(path.toStdString());
    const int before = Eq().WorksEnded();
    const bool pushes = Eq().Link().IsDeviceOpen();
    ClickOn(*w, "btn_scene");
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose(QStringLiteral("scene_item_load_file")));
    // The menu posts its choice to the window, as the kit does: it runs from the event loop.
    if (pushes) {
      WAIT_TRUE(Eq().WorksEnded() > before && !Eq().WorkRunning() && QApplication::activeModalWidget() == nullptr,
                20000);
    } else {
      Drain();
    }
  }
  bool Said(const std::string& text) {
    for (const auto& s : dialogs.shown)
      if (s.text == text) return true;
    return false;
  }
};

// Each setting, reached through each entry point, is what its controls show.
TEST_F(ScreenModelTest, EverySettingIsRenderedWhicheverWayItReachedTheModel) {
  struct Setting {
    const char* what;
    std::function<void(tuning::TuningProfile&)> set;
    std::function<void(ScreenModelTest&)> check;
  };
  const Setting settings[] = {
      {"level", [](tuning::TuningProfile& p) { p.channels[3].gain = -12.0f; },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.Text("edit_ch_volume_3"), "-12dB");
         EXPECT_EQ(t.C<CSliderUI>("slider_ch_volume_3")->GetValue(), -120);
       }},
      {"delay", [](tuning::TuningProfile& p) { p.channels[2].delay = 1.25f; },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.Text("edit_ch_delay_2"), "1.250 ms");
         EXPECT_EQ(t.C<CSliderUI>("slider_ch_delay_2")->GetValue(), 1250);
       }},
      {"mute and phase",
       [](tuning::TuningProfile& p) {
         p.channels[1].mute = 1;
         p.channels[4].phase = 1;
       },
       [](ScreenModelTest& t) {
         EXPECT_TRUE(t.C("ch_mute_1")->IsSelected());
         EXPECT_FALSE(t.C("ch_mute_2")->IsSelected());
         EXPECT_TRUE(t.C("ch_phase_4")->IsSelected());
         EXPECT_EQ(t.Text("ch_phase_4"), "${reverse phase}");
       }},
      {"band",
       [](tuning::TuningProfile& p) {
         p.channels[0].bypass = 0;
         tuning::BandsOf(p, 0)[5].eqGain = 4.5f;
         tuning::BandsOf(p, 0)[5].eqFactor = 2.0f;
       },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.Text("eq_gain_5"), "4.5");
         EXPECT_EQ(t.Text("eq_q_5"), "2.0");
         EXPECT_EQ(t.C<CSliderUI>("eq_slider_5")->GetValue(), 45);
         EXPECT_TRUE(t.C("pt_enable_5")->IsSelected());
         EXPECT_EQ(t.Text("btn_bypass"), "${bypass_eq}");
         EXPECT_FLOAT_EQ(t.C<UIEqualizer>("equalizer")->GetEqBand(5).eqGain, 4.5f);
       }},
      {"crossover",
       [](tuning::TuningProfile& p) {
         p.channels[0].crossover.hp.SetFs(250);
         p.channels[0].crossover.hp.SetSlope(3);
       },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.Text("hp_freq"), "250Hz");
         EXPECT_EQ(t.C<CComboUI>("hp_slop")->GetCurSel(), 3);
         EXPECT_EQ(t.C<UIEqualizer>("equalizer")->GetHpFreq(), 250);
       }},
      {"master", [](tuning::TuningProfile& p) { p.mainVolume = -20; },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.Text("edit_main_volume"), "-20dB");
         EXPECT_EQ(t.C<CSliderUI>("slider_main_volume")->GetValue(), -20);
       }},
      {"routing",
       [](tuning::TuningProfile& p) {
         p.source = 4;
         p.inputs[4][6] = 0b100100;
       },
       [](ScreenModelTest& t) {
         EXPECT_EQ(t.C<CComboUI>("btn_input_source")->GetCurSel(), 4);
         for (int k = 1; k <= 6; ++k)
           EXPECT_EQ(t.C(QString::asprintf("option_ch_in%d_6", k))->IsSelected(), k == 3 || k == 6) << k;
       }},
  };
  enum class Entry { kFileShown, kFilePushed, kReadOut };
  for (const Entry entry : {Entry::kFileShown, Entry::kFilePushed, Entry::kReadOut}) {
    SCOPED_TRACE(static_cast<int>(entry));
    for (const Setting& s : settings) {
      SCOPED_TRACE(s.what);
      if (w == nullptr) {
        // A file is only shown while no processor is there.
        if (entry == Entry::kFileShown) vp->Unplug();
        Start(entry != Entry::kFileShown);
      }
      tuning::TuningProfile p = Live();
      p.currChannel = 0;
      s.set(p);
      if (entry == Entry::kReadOut) {
        // The processor holds the file; the replies of a fresh read-out bring it to the screen.
        LoadFile(p);
        tuning::TuningProfile blank;
        Live() = blank;
        Eq().RenderAll();
        Eq().DisconnectDevice();
        attempts = Eq().AttemptsEnded();
        Eq().ConnectDevice(false);
        WaitAttemptEnded();
        ASSERT_EQ(Eq().State(), State::kConnected);
        Eq().SetCurChannelChange(0);
      } else {
        LoadFile(p);
      }
      s.check(*this);
    }
    w.reset();
    if (!vp->IsPlugged()) vp->Plug();
  }
}

// Inputs a source does not have are never offered, however the source was set.
TEST_F(ScreenModelTest, ATwoInputSourceNeverOffersInputsThreeToSix) {
  Start();
  tuning::TuningProfile p = Live();
  p.source = 2;
  for (int ch = 0; ch < 8; ++ch) p.inputs[2][ch] = 0b1111;  // the file routes inputs 3 and 4 too
  LoadFile(p);
  ASSERT_EQ(Live().source, 2);
  for (int ch = 0; ch < 8; ++ch)
    for (int k = 3; k <= 6; ++k) EXPECT_FALSE(C(QString::asprintf("option_ch_in%d_%d", k, ch))->IsVisible()) << ch << k;
  Clear();
  const int32_t mask = Live().inputs[2][0];
  Eq().SetChInput(0, 3);  // a stray click on a hidden box
  EXPECT_TRUE(Sets(device::DSP_MIX_CH).empty());
  EXPECT_EQ(Live().inputs[2][0], mask);
  Eq().SetChInput(0, 2);
  EXPECT_EQ(Sets(device::DSP_MIX_CH).size(), 1u);
  EXPECT_EQ(Live().inputs[2][0], mask & ~0b10);
  EXPECT_FALSE(C("option_ch_in2_0")->IsSelected());
}

// Q goes out in tenths: the field shows what the processor holds and every step changes it.
TEST_F(ScreenModelTest, QIsKeptShownAndSteppedInTheTenthsTheProcessorTakes) {
  Start();
  Clear();
  const auto lastQ = [&]() -> std::pair<int, int> {
    const std::vector<Frame> eq = Sets(device::DSP_EQ_CH);
    if (eq.empty()) return {-1, -1};
    return {eq.back().data[6], eq.back().data[7]};
  };
  C<CEditUI>("eq_q_4")->setText(QStringLiteral("1.98"));
  C<CEditUI>("eq_q_4")->Notify(DUI_MSGTYPE_KILLFOCUS);
  EXPECT_EQ(Text("eq_q_4"), "2.0");
  EXPECT_FLOAT_EQ(tuning::BandsOf(Live(), 0)[4].eqFactor, 2.0f);
  EXPECT_EQ(lastQ(), std::make_pair(2, 0));
  struct Step {
    bool up;
    const char* shown;
    std::pair<int, int> wire;
  };
  for (const Step& s : {Step{true, "2.1", {2, 1}}, Step{true, "2.2", {2, 2}}, Step{false, "2.1", {2, 1}}}) {
    Clear();
    C("eq_q_4")->Notify(s.up ? DUI_MSGTYPE_VALUECHANGED_UP : DUI_MSGTYPE_VALUECHANGED_DOWN);
    EXPECT_EQ(Text("eq_q_4"), s.shown);
    EXPECT_EQ(lastQ(), s.wire) << s.shown;
  }
  // A Q the processor reports in hundredths is shown as it takes it back.
  tuning::BandsOf(Live(), 0)[4].eqFactor = 5.85f;
  Eq().RenderBands();
  EXPECT_EQ(Text("eq_q_4"), "5.8");
}

// The curve control reports; the controller stores, sends and draws it back afterwards, never
// from inside the control's own report.
TEST_F(ScreenModelTest, TheCurveControlReportsAndIsDrawnBackFromTheModel) {
  Start();
  Clear();
  auto* eq = C<UIEqualizer>("equalizer");
  tuning::EqBand dragged = tuning::BandsOf(Live(), 0)[6];
  dragged.eqGain = -3.04f;
  Eq().BandProposed(6, dragged, false);
  EXPECT_FLOAT_EQ(tuning::BandsOf(Live(), 0)[6].eqGain, -3.0f);
  EXPECT_EQ(Text("eq_gain_6"), "-3.0");
  EXPECT_FLOAT_EQ(eq->GetEqBand(6).eqGain, 0.0f) << "not re-entered from its own report";
  WAIT_TRUE(std::fabs(eq->GetEqBand(6).eqGain + 3.0f) < 1e-4f, 2000);
  EXPECT_EQ(Sets(device::DSP_EQ_CH).size(), 1u);

  Eq().CrossoverProposed(false, 5000, true);
  EXPECT_EQ(Live().channels[0].crossover.lp.fs, 5000);
  EXPECT_EQ(Text("lp_freq"), "5000Hz");
  WAIT_EQ(eq->GetLpFreq(), 5000, 2000);
  // Hovering a band reports it as drawn: nothing changes, nothing is sent.
  Clear();
  Eq().BandProposed(6, eq->GetEqBand(6), false);
  EXPECT_TRUE(Sets().empty());
}

// Another HID arrival while connected leaves the tuning under way alone.
TEST_F(ScreenModelTest, AnArrivalWhileConnectedChangesNothing) {
  Start();
  Clear();
  const int readOuts = Eq().WorksEnded();
  platform::PostDeviceChangeTo(w->GetHWND())(platform::HotPlugMonitor::Event::Arrival, kProcessorPath);
  Drain();
  EXPECT_EQ(Eq().State(), State::kConnected);
  EXPECT_TRUE(Eq().Link().IsDeviceOpen());
  EXPECT_FALSE(Eq().ReadOutRunning());
  EXPECT_EQ(Eq().WorksEnded(), readOuts);
  Settle();
  EXPECT_TRUE(Sent().empty()) << "no read-out, no farewell to the processor";
  EXPECT_TRUE(dialogs.shown.empty());
}

// Whatever the processor says or leaves unsaid, the loading window closes with a message that
// says which, and the model keeps what it held.
TEST_F(ScreenModelTest, UnansweredOperationsCloseTheLoadingWindowAndSaySo) {
  struct Case {
    const char* what;
    std::function<bool(EqualizerManager&)> start;
    const char* said;
  };
  const Case cases[] = {
      {"scene save", [](EqualizerManager& e) { return e.StartSceneSave(3, e.Controls().connect->GetManager()->GetHWND()); },
       "${scene_no_answer}"},
      {"scene delete",
       [](EqualizerManager& e) { return e.StartSceneDelete(4, e.Controls().connect->GetManager()->GetHWND()); },
       "${scene_no_answer}"},
      {"scene load", [](EqualizerManager& e) { return e.StartSceneLoad(2, e.Controls().connect->GetManager()->GetHWND()); },
       nullptr},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    const std::string before = profiles::ProfileFile::SceneDocument(Live());
    const int ended = Eq().WorksEnded();
    Settle();
    vp->DropNextReplies(100000);
    ASSERT_TRUE(c.start(Eq()));
    WAIT_TRUE(Eq().WorksEnded() > ended && QApplication::activeModalWidget() == nullptr, 20000);
    vp->DropNextReplies(0);
    EXPECT_FALSE(Eq().WorkRunning());
    EXPECT_FALSE(dialogs.shown.empty()) << "the end is said";
    if (c.said != nullptr) {
      EXPECT_TRUE(Said(c.said));
      EXPECT_EQ(profiles::ProfileFile::SceneDocument(Live()), before);
    }
  }
}

// The loading window says what runs, and its Cancel stops it: the window closes with a message.
TEST_F(ScreenModelTest, TheLoadingWindowSaysWhatRunsAndCancelStopsIt) {
  Start();
  Settle();
  vp->SetLatencyMs(30);  // a whole-device read that takes a while
  dialogs.files.push_back(dir.filePath(QStringLiteral("whole.wpf")).toStdString());
  std::string label;
  WhenModal([&](WindowImplBase& modal) {
    if (CControlUI* text = modal.FindControl(QStringLiteral("loading_text"))) label = text->GetText().toStdString();
    if (CControlUI* cancel = modal.FindControl(QStringLiteral("cancel_btn"))) {
      EXPECT_TRUE(cancel->IsVisible());
      ClickOn(modal, "cancel_btn");
    }
  });
  const int ended = Eq().WorksEnded();
  ClickOn(*w, "btn_scene");
  ASSERT_TRUE(w->GetMenu()->Choose(QStringLiteral("scene_item_save_whole")));
  WAIT_TRUE(Eq().WorksEnded() > ended && QApplication::activeModalWidget() == nullptr, 20000);
  EXPECT_EQ(label, "${loading_save_whole}");
  EXPECT_TRUE(Said("${whole_save_cancelled}"));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("whole.wpf")))) << "nothing written";
}

// Pulled out during a whole-device save: the user learns that nothing was saved.
TEST_F(ScreenModelTest, APlugOutDuringAWholeSaveSaysNothingWasSaved) {
  Start();
  Settle();
  vp->SetLatencyMs(5);
  dialogs.files.push_back(dir.filePath(QStringLiteral("whole.wpf")).toStdString());
  ClickOn(*w, "btn_scene");
  ASSERT_TRUE(w->GetMenu()->Choose(QStringLiteral("scene_item_save_whole")));
  WAIT_TRUE(Eq().WorkRunning(), 5000);
  vp->Unplug();
  WAIT_TRUE(Said("${whole_save_lost}"), 10000);
  EXPECT_FALSE(Said("${device_plugout}"));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("whole.wpf"))));
}

// A processor already disconnected by the user says nothing when it is pulled out; the firmware
// update needs a processor like the scene items do.
TEST_F(ScreenModelTest, WithoutAProcessorTheUpdateIsGreyedAndAPullSaysNothing) {
  Start();
  ClickOn(*w, "btnConnect");
  ASSERT_EQ(Eq().State(), State::kNotConnected);
  vp->Unplug();
  Drain();
  EXPECT_TRUE(dialogs.shown.empty());
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  EXPECT_FALSE(w->GetMenu()->IsItemEnabled(QStringLiteral("option_item_firmware_upgrade")));
  w->GetMenu()->Close();
}

// Edits made while no processor is connected are not lost silently: the window says the tool is
// offline, and a processor that comes back asks whether to take them or be read.
TEST_F(ScreenModelTest, OfflineEditsAreOfferedToTheProcessorThatComesBack) {
  struct Case {
    int answer;  // 1: send the edits, 0: read the processor
    bool kept;
    int typed;  // differs from what the processor holds (it keeps what the case before sent)
  };
  for (const Case c : {Case{1, true, -7}, Case{0, false, -9}}) {
    SCOPED_TRACE(c.answer);
    Start();
    const float processors = Live().channels[3].gain;
    ClickOn(*w, "btnConnect");
    ASSERT_EQ(Eq().State(), State::kNotConnected);
    const QString offline = LanguageManager::Instance().Resolve(QStringLiteral("${offline_state}"));
    EXPECT_TRUE(w->windowTitle().contains(offline)) << w->windowTitle().toStdString();
    EXPECT_FALSE(Eq().HasOfflineEdits());
    C<CEditUI>("edit_ch_volume_3")->setText(QString::number(c.typed));
    C<CEditUI>("edit_ch_volume_3")->Notify(DUI_MSGTYPE_KILLFOCUS);
    ASSERT_TRUE(Eq().HasOfflineEdits());
    dialogs.shown.clear();
    dialogs.answers.push_back(c.answer);
    attempts = Eq().AttemptsEnded();
    ClickOn(*w, "btnConnect");
    WaitAttemptEnded();
    WAIT_TRUE(!Eq().WorkRunning() && QApplication::activeModalWidget() == nullptr, 20000);
    ASSERT_EQ(Eq().State(), State::kConnected);
    EXPECT_TRUE(Said("${offline_edits_ask}"));
    EXPECT_FALSE(w->windowTitle().contains(offline));
    EXPECT_FLOAT_EQ(Live().channels[3].gain, c.kept ? static_cast<float>(c.typed) : processors);
    EXPECT_EQ(Text("edit_ch_volume_3"), QString::asprintf("%ddB", c.kept ? c.typed : static_cast<int>(processors)).toStdString());
    Settle();
    EXPECT_EQ(vp->State().live.outputs[3].level, c.kept ? c.typed : static_cast<int>(processors));
    w.reset();
  }
}

// A restart the tool asked for (the factory default) is no disconnection: no "disconnected"
// message follows the restart message.
TEST_F(ScreenModelTest, ARestartTheToolAskedForIsNoDisconnection) {
  Start();
  dialogs.answer = 1;
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  ASSERT_TRUE(w->GetMenu()->Choose(QStringLiteral("option_item_reset_default")));
  WAIT_TRUE(Said("${device_reboot}"), 10000);
  Drain();
  // Awaiting the processor, or already connecting to it again once it is back.
  EXPECT_TRUE(Eq().RestartExpected() || Eq().State() != State::kNotConnected);
  WAIT_TRUE(Eq().State() == State::kConnected && !Eq().ReadOutRunning(), 20000);
  Drain();
  EXPECT_FALSE(Said("${device_plugout}"));
  EXPECT_FALSE(Eq().RestartExpected());
}

// A factory default the processor refuses: the loading window closes with the refusal, no
// restart is awaited, and the model, the screen and the processor keep what they held.
TEST_F(ScreenModelTest, ARefusedFactoryDefaultClosesTheLoadingWindowAndChangesNothing) {
  Start();
  C<CEditUI>("edit_ch_volume_2")->setText(QStringLiteral("-9"));
  C<CEditUI>("edit_ch_volume_2")->Notify(DUI_MSGTYPE_KILLFOCUS);  // something a reset would undo
  Settle();
  const std::string model = profiles::ProfileFile::SceneDocument(Live());
  const std::vector<std::string> screen = ScreenTexts();
  const sim::ProcessorState device = vp->State();
  dialogs.answer = 1;
  vp->RefuseNextSets(device::CMD_MCU, device::MCU_FACTORY_DEFAULT, 100);
  const int ended = Eq().WorksEnded();
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  ASSERT_TRUE(w->GetMenu()->Choose(QStringLiteral("option_item_reset_default")));
  WAIT_TRUE(Eq().WorksEnded() > ended && !w->IsLoadingShown() && QApplication::activeModalWidget() == nullptr, 10000);
  Drain();
  vp->RefuseNextSets(device::CMD_MCU, device::MCU_FACTORY_DEFAULT, 0);
  EXPECT_TRUE(Said(RefusedText(device::ACK_NOT_READY))) << ::testing::PrintToString(Texts());
  EXPECT_FALSE(Said("${device_reboot}"));
  EXPECT_FALSE(Eq().RestartExpected());
  EXPECT_EQ(Eq().State(), State::kConnected);
  EXPECT_EQ(profiles::ProfileFile::SceneDocument(Live()), model);
  EXPECT_EQ(ScreenTexts(), screen);
  Settle();
  EXPECT_TRUE(vp->State().live == device.live);
}
