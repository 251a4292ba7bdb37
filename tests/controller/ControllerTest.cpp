// The tuning controller on screen, end to end: the main window against the in-process virtual
// processor, offscreen. Connecting and its failures, the model and version rules, hot-plug, and
// the replies shown in the controls of the live scene.
#include "ControllerFixture.h"
#include "QtWait.h"

// The state goes into the processor before Start() creates the window, and no reply is injected,
// so these values can reach the controls only through the read-out. Start() returns once that
// read-out has ended, which is why the checks need no further waiting.
TEST_F(ControllerTest, StartShowsTheProcessorsStateInTheControlsWithoutAClick) {
  sim::ProcessorState st = vp->State();
  sim::OutputChannel& o = st.live.outputs[0];
  o.level = -7;
  o.delayMs = 2, o.delayThousandths = 500;
  // peqBypass has to be 0 for the band checks below: a bypassed channel shows its bands flat, so
  // band 2 would read 0.0 with pt_enable_2 unselected.
  o.phase = 1, o.mute = 1, o.type = 3, o.peqBypass = 0;
  o.hpType = 2, o.hpFreq = 80, o.hpSlope = 2;
  o.eq[2].gain = 21, o.eq[2].gainTenths = 5;  // +3.5 dB
  vp->SetState(st);
  Start();

  auto* connect = C<CButtonUI>("btnConnect");
  // GetText() gives back the language key and not the translated words, so these comparisons hold
  // in whatever language the window starts.
  EXPECT_EQ(connect->GetText().toStdString(), "${btn_connected}");
  EXPECT_TRUE(connect->IsSelected());
  EXPECT_TRUE(Eq().Link().IsCmdQueueEnabled());
  EXPECT_EQ(Text("edit_ch_volume_0"), "-7dB");
  EXPECT_EQ(Text("edit_ch_delay_0"), "2.500 ms");
  EXPECT_TRUE(C("ch_phase_0")->IsSelected());
  EXPECT_EQ(Text("ch_phase_0"), "${reverse phase}");
  EXPECT_TRUE(C("ch_mute_0")->IsSelected());
  EXPECT_EQ(Text("ch_output_btn_0"), "${front_left_woofer}");
  EXPECT_TRUE(C("speaker_3")->IsVisible());
  EXPECT_FALSE(C("speaker_6")->IsVisible()) << "no output is a front-left full range any more";
  EXPECT_EQ(Text("hp_freq"), "80Hz");
  EXPECT_EQ(C<CComboUI>("hp_slop")->GetCurSel(), 2);
  // The type counts from 1 in the processor and from 0 in the combo box, so hpType 2 selects entry
  // 1. The slope is carried over unchanged.
  EXPECT_EQ(C<CComboUI>("hp_type")->GetCurSel(), 1);
  EXPECT_EQ(Text("eq_gain_2"), "3.5");
  // The slider counts tenths of a dB, so a gain of 3.5 stands at 35.
  EXPECT_EQ(C<CSliderUI>("eq_slider_2")->GetValue(), 35);
  EXPECT_TRUE(C("pt_enable_2")->IsSelected());
  EXPECT_FALSE(C("btn_advance")->IsVisible());
  // The curve of output 1 is handed over with the band.
  EXPECT_NE(Eq().Curves()[0][256], 0.0);
}

TEST_F(ControllerTest, ConnectButtonDisconnectsWhileConnectedAndTellsWhenNothingIsThere) {
  Start();
  ClickOn(*w, "btnConnect");
  EXPECT_EQ(Eq().State(), State::kNotConnected);
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());
  // A model of -1 marks the live settings as belonging to no connected processor.
  EXPECT_EQ(Live().model, -1);
  EXPECT_EQ(Text("btnConnect"), "${btn_disconnected}");
  EXPECT_TRUE(dialogs.shown.empty());

  vp->Unplug();  // posts the removal before it returns
  // Everything posted so far handled: a marker behind the removal in the same queue.
  bool reached = false;
  // Qt delivers queued calls to one receiver in the order they were posted. Without such a marker
  // the check for no dialog could pass simply because the removal had not been handled yet.
  QMetaObject::invokeMethod(w.get(), [&] { reached = true; }, Qt::QueuedConnection);
  WAIT_TRUE(reached, 5000);
  EXPECT_TRUE(dialogs.shown.empty()) << "the removal of a processor already disconnected says nothing";
  // With the processor unplugged the same button now tries to connect. Comparing the whole list of
  // texts also proves that this one message is the only dialog since the start.
  ClickOn(*w, "btnConnect");
  EXPECT_EQ(Texts(), std::vector<std::string>{"${device_connect_fail}"});
  EXPECT_EQ(Eq().State(), State::kNotConnected);
}

TEST_F(ControllerTest, OnlyFirmwareOlderThan15_2AsksForTheForcedUpdate) {
  Start();
  struct Case {
    uint8_t main, slave;
    bool forced;
  };
  // The main number decides first and the slave number only within the same main number: 15.1 is
  // below 15.2 and is forced, while 16.0 is not, although its slave number is the lowest.
  for (const Case c : {Case{15, 1, true}, Case{15, 2, false}, Case{16, 0, false}}) {
    Eq().DisconnectDevice();
    // Takes the count afresh after disconnecting, so that WaitAttemptEnded() waits for the attempt
    // started below and not for one already counted.
    attempts = Eq().AttemptsEnded();
    vp->SetVersion(c.main, c.slave);
    // The counter runs on across the cases, so each case compares the difference and not the
    // total.
    const int asked = Eq().ForceUpdatesAsked();
    Eq().ConnectDevice(false);
    WaitAttemptEnded();
    // Gives a wrongly posted update time to arrive. In the cases that expect none, the wait below
    // is satisfied at once and would miss a late one.
    QTest::qWait(20);
    SCOPED_TRACE(std::to_string(c.main) + "." + std::to_string(c.slave));
    // The forced update is posted after the connected state: under load it may come a little later.
    WAIT_EQ(Eq().ForceUpdatesAsked() - asked, c.forced ? 1 : 0, 5000);
    EXPECT_EQ(Eq().State(), State::kConnected);
  }
}

TEST_F(ControllerTest, AnotherModelIsToldAndEndsNotConnected) {
  vp->SetModel(52);
  // The attempt is meant to fail here, and Start() would otherwise assert the connected state.
  Start(false);
  QTest::qWait(20);
  EXPECT_EQ(Texts(), std::vector<std::string>{"${device_not_match} 52"});
  EXPECT_EQ(Eq().State(), State::kNotConnected);
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());
  EXPECT_EQ(Live().model, -1);
  EXPECT_EQ(Text("btnConnect"), "${btn_disconnected}");
}

TEST_F(ControllerTest, PullingOutTellsTheUserAndPluggingInConnectsSilently) {
  Start();
  vp->Unplug();
  WAIT_EQ(Texts(), std::vector<std::string>{"${device_plugout}"}, 5000);
  EXPECT_EQ(Eq().State(), State::kNotConnected);
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());

  dialogs.shown.clear();
  vp->Plug();
  WAIT_EQ(Eq().State(), State::kConnected, 10000);
  // The connected state alone does not show that the read-out is over. Waiting for the attempt to
  // end makes the check for no dialogs cover the read-out as well.
  WaitAttemptEnded();
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ControllerTest, PullingOutDuringAnUpgradeChangesNothing) {
  Start();
  // Only the link's upgrade state is set and no image is sent: that state alone must make the
  // controller ignore the removal.
  Eq().Link().SetUpgradeState(device::UPG_START);
  vp->Unplug();  // posts the removal before it returns
  QTest::qWait(50);
  EXPECT_EQ(Eq().State(), State::kConnected);
  EXPECT_TRUE(dialogs.shown.empty());
  // Back to idle before the fixture destroys the window, so that it is not torn down with an
  // upgrade still marked as running.
  Eq().Link().SetUpgradeState(device::UPG_IDLE);
}

// A query that went unanswered twice leaves its controls as they were: the user is told that what
// is shown is not all the processor's, instead of taking stale values for read ones.
TEST_F(ControllerTest, AReadOutWithAMissingReplySaysSo) {
  // The observer counts down on each frame written and arms the drop at the tenth, before the
  // processor answers it. Two lost replies use up both askings of one query, hence exactly one
  // missing query below. Both fields must be set before Start(), which runs the read-out.
  dropAfter = 10;  // a query in the middle of the read-out, and its second asking
  dropCount = 2;
  Start();
  WAIT_EQ(Texts(), std::vector<std::string>{"${readout_incomplete}"}, 2000);
  ASSERT_EQ(Eq().Session().MissingQueries().size(), 1u);
}

TEST_F(ControllerTest, AProcessorFallingSilentEndsTheReadOutAsAFailedHandshake) {
  silenceAfter = 4;  // PC_Connect, the handshake and two queries answered
  Start(false);
  WAIT_EQ(Eq().State(), State::kNotConnected, 10000);
  EXPECT_EQ(Texts(), std::vector<std::string>{"${device_connect_fail}"});
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());
  // Three unanswered queries, each asked twice, then only the goodbye.
  EXPECT_LE(Sent().size(), 4u + 2u * 3u + 1u);
}

// A processor whose node this user may not open: the plain reason, even on the silent start-up
// attempt, and never the advice to check the cable.
TEST_F(ControllerTest, AProcessorThisUserMayNotOpenIsNamedNotBlamedOnTheCable) {
  // No device is present, yet a node is named as denied. That combination must lead to the
  // permission message instead of the general connection failure.
  struct DeniedTransport : testsupport::FakeTransport {
    DeniedTransport() { devicepresent = false; }
    std::string DeniedNode() const override { return "/dev/hidraw7"; }
  };
  // The window is built by hand because Start() always supplies the virtual processor as its
  // backend.
  CMainWnd::Options o;
  o.configDir = dir.path();
  o.lockDir = dir.path();
  o.dialogs = &dialogs;
  o.quitOnClose = false;
  o.restartOnDisplayChange = false;
  o.backend = [] {
    DeviceBackend b;
    b.transport = std::make_unique<DeniedTransport>();
    return b;
  };
  w = std::make_unique<CMainWnd>(o);
  ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
  w->ShowWindow(true);
  WaitAttemptEnded();
  EXPECT_EQ(Texts(), std::vector<std::string>{"${device_no_permission}"});
  // Cleared so that the click has to produce the message again by itself, exactly once.
  dialogs.shown.clear();
  ClickOn(*w, "btnConnect");
  EXPECT_EQ(Texts(), std::vector<std::string>{"${device_no_permission}"});
  EXPECT_EQ(Eq().State(), State::kNotConnected);
}

TEST_F(ControllerTest, ClosingDuringTheReadOutStopsAndJoinsIt) {
  // Slow replies keep the read-out going long enough to be still running when the window is
  // closed. Without them it might end first and the test would prove nothing.
  vp->SetLatencyMs(20);
  CMainWnd::Options o;
  o.configDir = dir.path();
  o.lockDir = dir.path();
  o.dialogs = &dialogs;
  o.quitOnClose = false;
  o.backend = [p = vp] { return MakeSimBackend(p); };
  w = std::make_unique<CMainWnd>(o);
  ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
  ASSERT_TRUE(Eq().ReadOutRunning());
  w->Close(1);
  // Checked straight after Close() without waiting: the read-out must have stopped by the time
  // Close() returns, since the window is destroyed next.
  EXPECT_FALSE(Eq().ReadOutRunning());
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());
  w.reset();
  QTest::qWait(20);  // whatever the read-out posted finds no window and is freed
}

// --- replies on screen ---

TEST_F(ControllerTest, CrossoverAndBandRepliesOnlyTouchTheRowsOfTheCurrentChannelOfTheLiveScene) {
  Start();
  Eq().SetCurChannelChange(0);
  const std::string hp = Text("hp_freq"), gain0 = Text("eq_gain_0");

  auto f = std::make_unique<device::FilterReply>();
  f->ch = 2, f->hp_type = 2, f->hp_freq = 123, f->hp_slope = 3, f->lp_type = 2, f->lp_freq = 5000, f->lp_slope = 2;
  // Reply() hands the record directly to the controller on this thread, bypassing the wire, so the
  // model and the controls can be checked as soon as it returns.
  Reply(device::WM_DSP_VALUE, device::DSP_FILTER_GET, std::move(f));
  EXPECT_EQ(Live().channels[2].crossover.hp.fs, 123);
  EXPECT_EQ(Text("hp_freq"), hp);

  auto e = std::make_unique<device::EqBandReply>();
  e->scene = 2, e->ch = 0, e->band = 0, e->freq = 40, e->Q = 2.0f, e->Gain = 6.0f;
  // Cleared beforehand so that a reply wrongly applied to the live band would show as a changed
  // flag.
  Live().bandStorage[0].enable = 0;
  Reply(device::WM_DSP_VALUE, device::DSP_EQ_CH, std::move(e));
  // Stored scenes count from 1 in a reply and from 0 in the model, so scene 2 lands in scenes[1].
  // A reply whose scene is left unset, as in the next test, goes to the live scene.
  EXPECT_FLOAT_EQ(Eq().Model().scenes[1].bandStorage[0].eqGain, 6.0f);
  EXPECT_EQ(Live().bandStorage[0].enable, 0) << "a stored scene's reply leaves the live band alone";
  EXPECT_EQ(Text("eq_gain_0"), gain0);

  // The current channel's filter does show.
  auto f0 = std::make_unique<device::FilterReply>();
  f0->ch = 0, f0->hp_type = 3, f0->hp_freq = 250, f0->hp_slope = 4, f0->lp_type = 1, f0->lp_freq = 9000;
  Reply(device::WM_DSP_VALUE, device::DSP_FILTER_GET, std::move(f0));
  EXPECT_EQ(Text("hp_freq"), "250Hz");
  EXPECT_EQ(Text("lp_freq"), "9000Hz");
  EXPECT_EQ(C<CComboUI>("hp_slop")->GetCurSel(), 4);
  EXPECT_EQ(C<CComboUI>("hp_type")->GetCurSel(), 2);
}

TEST_F(ControllerTest, ABandOfABypassedChannelShowsFlatWhileTheModelKeepsItsGain) {
  Start();
  Eq().SetCurChannelChange(0);
  // Set directly in the model, and before the reply, because the flag is consulted when the band
  // is shown. The reply's 3.5 dB is still stored; only the text, the slider and the enable button
  // show the band as flat.
  Live().channels[0].bypass = 1;
  auto e = std::make_unique<device::EqBandReply>();
  e->ch = 0, e->band = 4, e->freq = 50, e->Q = 1.5f, e->Gain = 3.5f;
  Reply(device::WM_DSP_VALUE, device::DSP_EQ_CH, std::move(e));
  EXPECT_FLOAT_EQ(Live().bandStorage[4].eqGain, 3.5f);
  EXPECT_EQ(Text("eq_gain_4"), "0.0");
  EXPECT_EQ(C<CSliderUI>("eq_slider_4")->GetValue(), 0);
  EXPECT_FALSE(C("pt_enable_4")->IsSelected());
  EXPECT_EQ(Text("eq_q_4"), "1.5") << "Q in the tenths the processor takes";
  EXPECT_EQ(Text("eq_freq_4"), "50");
}

TEST_F(ControllerTest, LevelAndDelayTextsFollowTheirRules) {
  Start();
  auto t = std::make_unique<device::TrimReply>();
  // A level of -60 dB is shown as off instead of a number, while the slider still takes it in
  // tenths, as -600.
  t->ch = 3, t->trim = -60.0f;
  Reply(device::WM_DSP_VALUE, device::DSP_TRIM_CH, std::move(t));
  EXPECT_EQ(Text("edit_ch_volume_3"), "${off}");
  EXPECT_EQ(C<CSliderUI>("slider_ch_volume_3")->GetValue(), -600);

  // One delay of 2.5 ms in three units: sound covers about 87 cm in that time, which is 34.25
  // inches and is shown rounded to 34.
  const std::pair<int, const char*> units[] = {{0, "2.500 ms"}, {1, "87 cm"}, {2, "34 in"}};
  for (const auto& [unit, text] : units) {
    C<CComboUI>("comb_ch_unit")->SelectItem(unit);
    // Called explicitly after the selection so that the controller takes up the new unit before
    // the reply is turned into text.
    Eq().SetDelayUnit();
    auto d = std::make_unique<device::DelayReply>();
    d->ch = 5, d->delay = 2.5f;
    Reply(device::WM_DSP_VALUE, device::DSP_DELAY_CH, std::move(d));
    EXPECT_EQ(Text("edit_ch_delay_5"), text);
  }
  // The last unit chosen was inches, yet the slider stands at 2500: it counts thousandths of a
  // millisecond whatever unit the text uses.
  EXPECT_EQ(C<CSliderUI>("slider_ch_delay_5")->GetValue(), 2500);
}

TEST_F(ControllerTest, ALinkLocksAndALaterUnlockUnlinksAndTellsTheProcessor) {
  Start();
  auto l = std::make_unique<device::LinkReply>();
  l->link = 1;
  Reply(device::WM_DSP_VALUE, device::DSP_CH_LINK, std::move(l));
  EXPECT_TRUE(C("btn_link_output")->IsSelected());
  EXPECT_TRUE(C("btn_lock_output")->IsSelected());
  // A link brings the lock with it, although the reply mentions only the link. While locked, the
  // speaker assignment of the outputs cannot be changed.
  EXPECT_EQ(Live().lockMode, 1);
  EXPECT_FALSE(C("ch_output_btn_0")->IsEnabled());
  // Outputs 1 and 2 are partners by default: both selectors light up.
  EXPECT_TRUE(C("ch_enable_0")->IsSelected());
  EXPECT_TRUE(C("ch_enable_1")->IsSelected());

  // Forgets the earlier frames, so that a link command found below can only come from the unlock.
  ClearSent();
  auto k = std::make_unique<device::LockReply>();
  k->lock = 0;
  // A link cannot outlast its lock, so this reply clears both, and output 2 is no longer selected
  // along with its partner.
  Reply(device::WM_DSP_VALUE, device::DSP_CH_LOCK, std::move(k));
  EXPECT_FALSE(C("btn_lock_output")->IsSelected());
  EXPECT_FALSE(C("btn_link_output")->IsSelected());
  EXPECT_EQ(Live().linkMode, 0);
  EXPECT_TRUE(C("ch_output_btn_0")->IsEnabled());
  EXPECT_FALSE(C("ch_enable_1")->IsSelected());
  // The unlink goes out through the queue.
  WAIT_TRUE(
      [&] {
        // Sent() returns a copy made under the mutex, since frames are recorded on the writing
        // thread. The search is repeated until the queued command has been written.
        for (const Frame& f : Sent())
          if (f.group == device::CMD_DSP && f.sub == device::DSP_CH_LINK && f.op == device::OP_SET) return true;
        return false;
      }(),
      3000);
}

TEST_F(ControllerTest, AMixTrimOfNothingOnARoutedInputIsRaisedTo100) {
  Start();
  const int source = Live().source;
  Live().inputs[source][0] = 0b01;  // input 1 routed to output 1, input 2 not
  auto r = std::make_unique<device::InputMixTrimReply>();
  // The record covers outputs 0 to 7 and its trims are left unset, which counts as 0. For the
  // routed input 1 the model must hold 100 instead; input 2 is not routed to output 1 and keeps
  // its 0.
  r->source = source, r->in_ch = 0, r->out_ch_x = 0, r->out_ch_y = 7;
  Reply(device::WM_DSP_VALUE, device::DSP_INPUT_MIX_CH_TRIM, std::move(r));
  EXPECT_EQ(Live().inputMixTrim[source][0][0], 100);
  auto r2 = std::make_unique<device::InputMixTrimReply>();
  r2->source = source, r2->in_ch = 1, r2->out_ch_x = 0, r2->out_ch_y = 7;
  Reply(device::WM_DSP_VALUE, device::DSP_INPUT_MIX_CH_TRIM, std::move(r2));
  EXPECT_EQ(Live().inputMixTrim[source][1][0], 0);
}

TEST_F(ControllerTest, ControlsCarryAccessibleNamesInTheCurrentLanguage) {
  Start();
  // Bands and outputs count from 0 in the control names and from 1 in the spoken ones, so
  // eq_gain_4 is band 5. The input in option_ch_in4_7 and the speaker positions already carry
  // their spoken number.
  const std::pair<const char*, const char*> names[] = {
      {"btnConnect", "Connect"},
      {"btn_input_source", "Input source"},
      {"slider_main_volume", "Master volume"},
      {"eq_gain_4", "Band 5 gain"},
      {"eq_slider_30", "Band 31 gain slider"},
      {"edit_ch_volume_2", "Output 3 level"},
      {"option_ch_in4_7", "Output 8 input 4"},
      {"speaker_24", "Speaker position 24"},
      {"hp_freq", "High-pass frequency"},
      {"equalizer", "Response curve"},
  };
  for (const auto& [control, name] : names)
    EXPECT_EQ(C(control)->GetWidget()->accessibleName().toStdString(), name) << control;
  w->SwitchLanguage();
  EXPECT_NE(C("eq_gain_4")->GetWidget()->accessibleName().toStdString(), "Band 5 gain");
  // The words change with the language, but the band number must survive the translation.
  EXPECT_TRUE(C("eq_gain_4")->GetWidget()->accessibleName().contains("5"));
}

TEST_F(ControllerTest, DeviceChangesOfOtherDevicesAreIgnored) {
  Start();
  // The paths differ in their prefix, vendor id or product id, the last two only slightly, so a
  // loose comparison of the path would be caught.
  for (const char* path : {"HID#046d#c52b#/dev/hidraw1", "USB#0483#5750#/dev/bus", "HID#0483#5751#/dev/hidraw2"}) {
    // The removal is posted to the window and not handled on the spot, so the short wait below
    // lets it be processed before the state is checked.
    platform::PostDeviceChangeTo(w->GetHWND())(platform::HotPlugMonitor::Event::Removal, path);
    QTest::qWait(10);
    EXPECT_EQ(Eq().State(), State::kConnected) << path;
  }
  EXPECT_TRUE(dialogs.shown.empty());
}
