// Edits on screen reach the processor: EQ bands, crossover, levels, delays, mute and phase,
// through the main window's notifications, against the in-process virtual processor.
#include <chrono>

#include "ControllerFixture.h"
#include "QtWait.h"
#include "device/CommandFrame.h"
#include "tuning/ModelHelpers.h"
#include "ui/controls/UIEqualizer.h"

namespace {

using namespace std::chrono_literals;

// Drives the fields, sliders, lists and boxes as a user would and compares the live model, the
// text shown and what the virtual processor received. SetUp starts the window and clears the
// recorded frames, so that Sets returns what the test itself caused. Type and Return put a text in
// a field and send the notification that commits it. Out lets the commands settle and takes a
// fresh copy of the processor's state. Frames therefore show what was sent and in which order,
// while Out shows what the processor holds in the end.
class EditingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    Start();
    Clear();
  }
  // Types a text into a field and leaves it, as the user would by clicking elsewhere.
  void Type(const QString& name, const QString& text) {
    CEditUI* e = C<CEditUI>(name);
    e->setText(text);
    e->Notify(DUI_MSGTYPE_KILLFOCUS);
  }
  // Commits with Enter where Type commits by leaving the field; the tests use both, since a field
  // has to take its text either way.
  void Return(const QString& name, const QString& text) {
    CEditUI* e = C<CEditUI>(name);
    e->setText(text);
    e->Notify(DUI_MSGTYPE_RETURN);
  }
  // Settles first, because commands are still on their way when an edit returns. The reference
  // points into the member state, so the next call overwrites what an earlier one returned; ch
  // must be a valid output index.
  const sim::OutputChannel& Out(int ch) {
    Settle();
    state = vp->State();
    return state.live.outputs[ch];
  }
  // Whole decibels are held with 18 added and the tenths are counted upwards from there: -5.5 dB
  // is 12 and 5, as 12 - 18 + 0.5 = -5.5.
  static double GainOf(const sim::EqBand& b) { return b.gain - 18 + b.gainTenths / 10.0; }
  static double GainOf(const Frame& eqFrame) { return eqFrame.data[8] - 18 + eqFrame.data[9] / 10.0; }
  static int FreqOf(const Frame& eqFrame) { return eqFrame.data[4] << 8 | eqFrame.data[5]; }
  // Links outputs 1 and 2 through a processor's reply, the way the window learns of a link. The
  // closing Clear also drops frames from before the call, so counts taken afterwards start at
  // zero.
  void Link() {
    auto l = std::make_unique<device::LinkReply>();
    l->link = 1;
    Reply(device::WM_DSP_VALUE, device::DSP_CH_LINK, std::move(l));
    ASSERT_EQ(Live().linkOutputs[0], 1);
    Clear();
  }
  sim::ProcessorState state;
};

// A band typed in its fields: what is stored, shown and sent.
TEST_F(EditingTest, TypedBandFieldsAreReadClampedAndSent) {
  // The rows build on each other: a frequency that is refused leaves the one stored by an earlier
  // row, so "25000" still shows 1200 and "abc" still shows 2000.
  struct Case {
    const char *freq, *q, *gain;
    int storedFreq;
    const char* shownQ;
    const char* shownGain;
    int slider;
  };
  const Case cases[] = {
      {"1k2", "5.8", "2.0", 1200, "5.8", "2.0", 20},
      {"25000", "12", "-3.5", 1200, "9.0", "-3.5", -35},  // out of range: the old frequency
      {"2K", "0.1", "2.34", 2000, "0.5", "2.3", 23},      // shown to tenths, sent the same
      {"abc", "x", "99", 2000, "0.5", "18.0", 180},
      {"900", "1.46", "junk", 900, "1.5", "0.0", 0},      // Q in the tenths the processor takes
  };
  for (const Case& c : cases) {
    // Only the gain field is left with a notification, so this one commit has to read all three
    // fields of the band.
    C<CEditUI>("eq_freq_4")->setText(c.freq);
    C<CEditUI>("eq_q_4")->setText(c.q);
    Type("eq_gain_4", c.gain);
    const tuning::EqBand& b = tuning::BandsOf(Live(), 0)[4];
    EXPECT_EQ(b.freq, c.storedFreq) << c.freq;
    EXPECT_EQ(Text("eq_freq_4"), std::to_string(c.storedFreq));
    EXPECT_EQ(Text("eq_q_4"), c.shownQ) << c.q;
    EXPECT_EQ(Text("eq_gain_4"), c.shownGain) << c.gain;
    // The slider counts tenths of a decibel: 2.34 is shown as 2.3 and stands at 23.
    EXPECT_EQ(C<CSliderUI>("eq_slider_4")->GetValue(), c.slider) << c.gain;
    const sim::EqBand& wire = Out(0).eq[4];
    EXPECT_EQ(wire.freq, c.storedFreq);
    // Compared with the text shown, not the text typed, so that screen and processor agree after
    // rounding and clamping.
    EXPECT_NEAR(GainOf(wire), std::atof(c.shownGain), 1e-9) << c.gain;
  }
}

TEST_F(EditingTest, TypingIntoABypassedChannelClearsItsHiddenGainsFirst) {
  tuning::TuningProfile& live = Live();
  live.channels[0].bypass = 1;
  tuning::BandsOf(live, 0)[3].eqGain = 4.0f;
  tuning::BandsOf(live, 0)[7].eqGain = -2.0f;
  Eq().SetCurChannelChange(0);
  Type("eq_gain_5", "2.0");
  const std::vector<Frame> f = Sets();
  // The order matters: bands 3 and 7 go flat while the bypass still hides them, then the bypass is
  // lifted, then the typed band follows. With the bypass lifted first, the old +4 and -2 dB would
  // be heard for a moment.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].sub, device::DSP_EQ_CH);
  EXPECT_EQ(f[0].data[3], 3);
  EXPECT_EQ(GainOf(f[0]), 0.0);
  EXPECT_EQ(f[1].data[3], 7);
  EXPECT_EQ(GainOf(f[1]), 0.0);
  EXPECT_EQ(f[2].sub, device::DSP_EQ_BYPASS);
  EXPECT_EQ(f[2].data.back(), 0);
  EXPECT_EQ(f[3].sub, device::DSP_EQ_CH);
  EXPECT_EQ(f[3].data[3], 5);
  EXPECT_EQ(GainOf(f[3]), 2.0);
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
}

TEST_F(EditingTest, OnlyAFlatChannelIsBypassedWhenItsLastGainGoesToZero) {
  // A small gain on a second band keeps the channel from being flat when band 2 returns to zero.
  Type("eq_gain_1", "0.4");
  Type("eq_gain_2", "2.0");
  Clear();
  Type("eq_gain_2", "0");
  EXPECT_TRUE(Sets(device::DSP_EQ_BYPASS).empty()) << "0.4 dB is left";
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
  EXPECT_FALSE(C("pt_enable_2")->IsSelected());

  Type("eq_gain_1", "0");
  const std::vector<Frame> bypass = Sets(device::DSP_EQ_BYPASS);
  ASSERT_EQ(bypass.size(), 1u);
  EXPECT_EQ(bypass[0].data.back(), 1);
  EXPECT_EQ(Text("btn_bypass"), "${restore_eq}");
  EXPECT_EQ(Out(0).peqBypass, 1);
}

TEST_F(EditingTest, AnUnchangedBandSendsNothing) {
  Type("eq_gain_6", "1.5");
  Clear();
  Type("eq_gain_6", "1.5");
  // 1.504 is 1.5 in the tenths a band is kept in, so it counts as no change.
  Type("eq_gain_6", "1.504");
  EXPECT_TRUE(Sets().empty());
}

TEST_F(EditingTest, LinkedPartnerFollowsBandAndCrossoverEdits) {
  Link();
  Type("eq_gain_2", "3.0");
  std::vector<Frame> eq = Sets(device::DSP_EQ_CH);
  // One frame for each output of the pair, the edited one first; byte 2 of the data names the
  // output.
  ASSERT_EQ(eq.size(), 2u);
  EXPECT_EQ(eq[0].data[2], 0);
  EXPECT_EQ(eq[1].data[2], 1);
  EXPECT_EQ(tuning::BandsOf(Live(), 1)[2].eqGain, 3.0f);

  Clear();
  C<CComboUI>("lp_slop")->SelectItem(4, true);
  const std::vector<Frame> filters = Sets(device::DSP_FILTER_GET);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].data[2], 0);
  EXPECT_EQ(filters[1].data[2], 1);
  EXPECT_EQ(filters[0].data[3], 1) << "the low-pass";
  EXPECT_EQ(Out(1).lpSlope, 4);
}

TEST_F(EditingTest, CrossoverFrequenciesNeverCross) {
  Eq().SetCurChannelChange(2);
  Type("lp_freq", "5000");
  // The low-pass stands at 5000, so 8000 is cut to 5000: the filter being edited gives way and the
  // other stays where it is.
  Type("hp_freq", "8000");
  EXPECT_EQ(Live().channels[2].crossover.hp.fs, 5000);
  EXPECT_EQ(Text("hp_freq"), "5000Hz");
  Type("lp_freq", "1k2");
  EXPECT_EQ(Live().channels[2].crossover.lp.fs, 5000) << "below the high-pass: pulled to it";
  // The high-pass has to come down first; while it stood at 5000 the same 1k2 was pulled up to
  // 5000.
  Type("hp_freq", "100");
  Return("lp_freq", "1k2");
  EXPECT_EQ(Live().channels[2].crossover.lp.fs, 1200);
  Type("hp_freq", "5");
  EXPECT_EQ(Live().channels[2].crossover.hp.fs, 20) << "clamped";
  // A step up from just below the low-pass stops at it.
  Type("hp_freq", "1190");
  C("hp_freq")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Live().channels[2].crossover.hp.fs, 1200);
  // Both filters may stand on the same frequency; only crossing is ruled out.
  EXPECT_EQ(Out(2).hpFreq, 1200);
  EXPECT_EQ(Out(2).lpFreq, 1200);

  // The position in the list is not the processor's code here: item 2 arrives as type 3, whereas
  // item 4 of the slope list arrives as slope 4.
  C<CComboUI>("hp_type")->SelectItem(2, true);
  EXPECT_EQ(Out(2).hpType, 3);
}

TEST_F(EditingTest, KeyAndWheelStepsGoThroughTheCommit) {
  Eq().SetCurChannelChange(0);
  Type("eq_freq_17", "1000");
  // The typed 1000 lies between two grid points, 991 and 1026. One step up and one down therefore
  // ends at 991, not back at 1000.
  C("eq_freq_17")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Out(0).eq[17].freq, 1026);
  C("eq_freq_17")->Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
  EXPECT_EQ(Text("eq_freq_17"), "991");
  C("eq_freq_17")->Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
  EXPECT_EQ(Text("eq_freq_17"), "957");

  Type("eq_gain_17", "17.9");
  // The first step reaches 18.0 and the second is held there by the upper limit.
  C("eq_gain_17")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  C("eq_gain_17")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Text("eq_gain_17"), "18.0");
  EXPECT_NEAR(GainOf(Out(0).eq[17]), 18.0, 1e-9);

  // The value is rounded to 8.9 when it is committed, so the next step starts from there and gives
  // 9.0.
  Type("eq_q_17", "8.88");
  EXPECT_EQ(Text("eq_q_17"), "8.9");
  C("eq_q_17")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Text("eq_q_17"), "9.0");
  C("eq_q_17")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Text("eq_q_17"), "9.0") << "the top of the range";
  C("eq_q_17")->Notify(DUI_MSGTYPE_VALUECHANGED_DOWN);
  EXPECT_EQ(Text("eq_q_17"), "8.9");
}

TEST_F(EditingTest, CurveDragsCommitAndAStrayIndexDoesNothing) {
  auto* eq = C<UIEqualizer>("equalizer");
  tuning::EqBand stray;
  // A gain that differs from the flat bands, so that a stray index taken for a real band would
  // show up as a sent frame.
  stray.eqGain = 6.0f;
  Eq().BandProposed(-1, stray, true);
  Eq().BandProposed(31, stray, true);
  EXPECT_TRUE(Sets().empty());

  // The control reports the dragged band with its values.
  tuning::EqBand dragged = tuning::BandsOf(Live(), 0)[2];
  dragged.eqGain = 4.5f;
  Eq().BandProposed(2, dragged, true);
  EXPECT_EQ(Text("eq_gain_2"), "4.5");
  EXPECT_EQ(C<CSliderUI>("eq_slider_2")->GetValue(), 45);
  EXPECT_NEAR(GainOf(Out(0).eq[2]), 4.5, 1e-9);

  // Hovering a switched-off band reports it as drawn, flat: nothing changes or is sent.
  ClickOn(*w, "pt_enable_2");
  Clear();
  // The curve may take the switched-off state a little after the click, and the band handed back
  // below has to be the flat one it draws.
  WAIT_TRUE(eq->GetEqBand(2).eqGain == 0.0f, 2000);
  // The drawn band has gain 0 while the model keeps 4.5. Storing the drawn one would lose the gain
  // the band needs when it is switched on again.
  Eq().BandProposed(2, eq->GetEqBand(2), false);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(tuning::BandsOf(Live(), 0)[2].eqGain, 4.5f);
  EXPECT_EQ(tuning::BandsOf(Live(), 0)[2].enable, 0);
}

TEST_F(EditingTest, ShowBoxHidesTheCurveAndALanguageChangeKeepsTheVolumeTexts) {
  // Read first, so that the test holds whichever way the box stands at the start.
  const int shown = Live().showChEqualizer[3];
  ClickOn(*w, "ch_show_3");
  EXPECT_EQ(Live().showChEqualizer[3], 1 - shown);
  EXPECT_EQ(C("ch_show_3")->IsSelected(), shown == 0);
  ClickOn(*w, "ch_show_3");
  EXPECT_EQ(Live().showChEqualizer[3], shown);

  // One output at the bottom of the range, shown as a word, and one shown as a number: the
  // language change has to keep each in its own form.
  Type("edit_ch_volume_2", "-60");
  Type("edit_ch_volume_5", "-7");
  w->SwitchLanguage();
  EXPECT_EQ(Text("edit_ch_volume_2"), "${off}");
  EXPECT_EQ(Text("edit_ch_volume_5"), "-7dB");
  w->SwitchLanguage();
}

TEST_F(EditingTest, BandSliderAndEnableBox) {
  auto* slider = C<CSliderUI>("eq_slider_8");
  slider->SetValue(-55, true);
  EXPECT_EQ(Text("eq_gain_8"), "-5.5");
  EXPECT_NEAR(GainOf(Out(0).eq[8]), -5.5, 1e-9);

  ClickOn(*w, "pt_enable_8");  // off: heard flat, the gain kept
  EXPECT_EQ(tuning::BandsOf(Live(), 0)[8].enable, 0);
  EXPECT_EQ(Text("eq_gain_8"), "0.0");
  // Shown and sent flat, yet the model's gain is untouched, which is how the second click can
  // bring back -5.5.
  EXPECT_NEAR(GainOf(Out(0).eq[8]), 0.0, 1e-9);
  ClickOn(*w, "pt_enable_8");  // on again
  EXPECT_EQ(Text("eq_gain_8"), "-5.5");
  EXPECT_TRUE(C("pt_enable_8")->IsSelected());
  EXPECT_NEAR(GainOf(Out(0).eq[8]), -5.5, 1e-9);
}

TEST_F(EditingTest, ChannelLevels) {
  // Below the range: -70 is held at -60, which is shown as off and sent as an attenuation of 60.
  Type("edit_ch_volume_3", "-70");
  EXPECT_EQ(Live().channels[3].gain, -60.0f);
  EXPECT_EQ(Text("edit_ch_volume_3"), "${off}");
  std::vector<Frame> trims = Sets(device::DSP_TRIM_CH);
  ASSERT_EQ(trims.size(), 1u);
  EXPECT_EQ(trims[0].data.back(), 60);

  // Outputs 7 and 8 are the two subwoofers: one level.
  Clear();
  // The typed unit is ignored. The subwoofers share their level without any link being set.
  Type("edit_ch_volume_6", "-12dB");
  EXPECT_EQ(Text("edit_ch_volume_7"), "-12dB");
  EXPECT_EQ(Live().channels[7].gain, -12.0f);
  trims = Sets(device::DSP_TRIM_CH);
  ASSERT_EQ(trims.size(), 2u);
  EXPECT_EQ(trims[0].data[2], 6);
  EXPECT_EQ(trims[1].data[2], 7);
  EXPECT_EQ(Out(7).level, -12);

  // Linked outputs: the partner only.
  Link();
  Type("edit_ch_volume_0", "-5");
  trims = Sets(device::DSP_TRIM_CH);
  ASSERT_EQ(trims.size(), 2u);
  EXPECT_EQ(trims[1].data[2], 1);
  EXPECT_EQ(Text("edit_ch_volume_1"), "-5dB");

  // Up steps a whole dB; the slider drag makes the channel current.
  C("edit_ch_volume_4")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Out(4).level, 0);
  // Tenths of a decibel again: -230 is -23 dB.
  C<CSliderUI>("slider_ch_volume_4")->SetValue(-230, true);
  EXPECT_EQ(Live().currChannel, 4);
  EXPECT_EQ(Text("edit_ch_volume_4"), "-23dB");
  EXPECT_EQ(Out(4).level, -23);
}

TEST_F(EditingTest, MasterVolumeAndMute) {
  Return("edit_main_volume", "${off}");
  std::vector<Frame> v = Sets(device::DSP_VOLUME);
  ASSERT_EQ(v.size(), 1u);
  // The volume is sent as 6 minus its value: off is -60, and 6 + 60 = 66.
  EXPECT_EQ(v[0].data[0], 66);
  EXPECT_EQ(Live().mainVolume, -60);
  Type("edit_main_volume", "12");
  EXPECT_EQ(Text("edit_main_volume"), "0dB");
  Out(0);  // the processor's state once the commands are in
  EXPECT_EQ(state.unit.mainVolume, 0);
  EXPECT_EQ(Live().mainVolume, 0);

  ClickOn(*w, "main_mute");
  EXPECT_EQ(Live().mainVolumeMute, 1);
  EXPECT_TRUE(C("main_mute")->IsSelected());
  Out(0);
  EXPECT_EQ(state.unit.mute, 1);
}

TEST_F(EditingTest, DelaysInEachUnit) {
  struct Case {
    int unit;
    const char* typed;
    float stored;
    const char* shown;
  };
  // 600 cm is more than the longest delay, so it stops at 15 ms; at 34.6 cm per millisecond that
  // is shown as 519 cm. Text that is no number and negative values give 0. In milliseconds the
  // value is kept to thousandths, so 1.23456 becomes 1.235 and is sent as 1 and 235.
  const Case cases[] = {{1, "600", 15.0f, "519 cm"},  {1, "abc", 0.0f, "0 cm"},    {2, "34", 2.5f, "34 in"},
                        {0, "2.5", 2.5f, "2.500 ms"}, {0, "-3", 0.0f, "0.000 ms"}, {0, "1.23456", 1.235f, "1.235 ms"}};
  for (const Case& c : cases) {
    C<CComboUI>("comb_ch_unit")->SelectItem(c.unit, true);
    Return("edit_ch_delay_2", c.typed);
    EXPECT_NEAR(Live().channels[2].delay, c.stored, 1e-5) << c.typed;
    EXPECT_EQ(Text("edit_ch_delay_2"), c.shown);
    const sim::OutputChannel& o = Out(2);
    EXPECT_NEAR(o.delayMs + o.delayThousandths / 1000.0, c.stored, 1e-3) << c.typed;
  }
  Type("edit_ch_delay_2", "0");
  C("edit_ch_delay_2")->Notify(DUI_MSGTYPE_VALUECHANGED_UP);
  EXPECT_EQ(Text("edit_ch_delay_2"), "0.021 ms");
  EXPECT_EQ(Out(2).delayThousandths, 21);

  Type("edit_ch_delay_2", "2.5");
  // Changing the unit only rewrites the text: the stored 2.5 ms reads 34 in.
  C<CComboUI>("comb_ch_unit")->SelectItem(2, true);
  EXPECT_EQ(Text("edit_ch_delay_2"), "34 in");
}

TEST_F(EditingTest, MuteAndPhaseOfOneChannelOnly) {
  // Linked on purpose: bands, filters and levels carry over to the partner, mute and phase must
  // not.
  Link();
  ClickOn(*w, "ch_mute_0");
  ClickOn(*w, "ch_phase_0");
  EXPECT_EQ(Text("ch_phase_0"), "${reverse phase}");
  EXPECT_EQ(Out(0).mute, 1);
  EXPECT_EQ(Out(0).phase, 1);
  EXPECT_EQ(Out(1).mute, 0);
  EXPECT_EQ(Sets(device::DSP_MUTE_CH).size(), 1u);
}

TEST_F(EditingTest, FocusSelectsTheBandAndShowsOnlyTheFocusedDelaySlider) {
  C("edit_ch_delay_2")->Notify(DUI_MSGTYPE_SETFOCUS);
  EXPECT_TRUE(C("slider_ch_delay_2")->IsVisible());
  // The slider and the empty control take turns in the same row, so exactly one of the two is
  // visible.
  EXPECT_FALSE(C("control_empty_2")->IsVisible());
  C("eq_gain_4")->Notify(DUI_MSGTYPE_SETFOCUS);
  EXPECT_FALSE(C("slider_ch_delay_2")->IsVisible());
  EXPECT_TRUE(C("control_empty_2")->IsVisible());
  EXPECT_EQ(C<UIEqualizer>("equalizer")->GetCurrentControlIndex(), 4);
}

// The ring of edit fields, walked with real keys.
TEST_F(EditingTest, FocusRing) {
  w->activateWindow();
  // Key focus is given only in an active window; without this wait the focus checks below could
  // fail by chance.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  // Ten bands put the turning points of the ring at index 9, as the cases below expect.
  Live().channels[0].eqSize = 10;
  Eq().SetCurChannelChange(0);
  // Parametric mode (the user confirms the switch): the frequency and Q fields take part. The
  // fields follow the mode on every render, so the mode is switched, never the fields by hand.
  const auto switchMode = [&](bool parametric) {
    // The answer has to be set before the click, because the click is what raises the question.
    dialogs.answer = 1;
    ClickOn(*w, "btn_arg_eq");
    ASSERT_EQ(Eq().PeqMode(), parametric);
  };
  switchMode(true);
  ASSERT_TRUE(C("eq_freq_9")->IsEnabled());
  struct Case {
    const char* from;
    Qt::Key key;
    const char* to;
  };
  // The arrows go column by column: all frequencies, all Q values, all gains, then levels and
  // delays. Enter goes along one band, from its frequency to its Q, and from the last gain back to
  // the first frequency.
  const Case cases[] = {
      {"lp_freq", Qt::Key_Right, "edit_main_volume"},   {"edit_main_volume", Qt::Key_Left, "lp_freq"},
      {"edit_main_volume", Qt::Key_Right, "eq_freq_0"}, {"eq_freq_9", Qt::Key_Right, "eq_q_0"},
      {"eq_gain_9", Qt::Key_Return, "eq_freq_0"},       {"edit_ch_volume_7", Qt::Key_Right, "edit_ch_delay_0"},
      {"edit_ch_volume_0", Qt::Key_Left, "eq_gain_9"},  {"eq_gain_0", Qt::Key_Left, "eq_q_9"},
      {"eq_freq_2", Qt::Key_Return, "eq_q_2"},
  };
  for (const Case& c : cases) {
    QWidget* from = C(c.from)->GetWidget();
    from->setFocus();
    WAIT_TRUE(from->hasFocus(), 5000);
    QTest::keyClick(from, c.key);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr) << c.from;
    EXPECT_EQ(now->objectName().toStdString(), c.to) << c.from;
  }
  // Graphic mode: the walk skips the fields that are off.
  switchMode(false);
  ASSERT_FALSE(C("eq_freq_0")->IsEnabled());
  C("eq_gain_0")->GetWidget()->setFocus();
  // In parametric mode the same key led to eq_q_9; with frequencies and Q values off, the next
  // field back is the master volume.
  QTest::keyClick(C("eq_gain_0")->GetWidget(), Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "edit_main_volume");
  QTest::keyClick(C("edit_main_volume")->GetWidget(), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "eq_gain_0");
  // Enter walks down the gains alone, and the gain left is committed.
  C<CEditUI>("eq_gain_0")->selectAll();
  QTest::keyClicks(C("eq_gain_0")->GetWidget(), "1.5");
  QTest::keyClick(C("eq_gain_0")->GetWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "eq_gain_1");
  EXPECT_EQ(tuning::BandsOf(Live(), 0)[0].eqGain, 1.5f);

  // Enter in a frequency field commits it on the way down.
  switchMode(true);
  QWidget* f2 = C("eq_freq_2")->GetWidget();
  f2->setFocus();
  C<CEditUI>("eq_freq_2")->selectAll();
  QTest::keyClicks(f2, "2k5");
  QTest::keyClick(f2, Qt::Key_Return);
  EXPECT_EQ(tuning::BandsOf(Live(), 0)[2].freq, 2500);
  EXPECT_EQ(Out(0).eq[2].freq, 2500);
}

}  // namespace

// Choosing a channel names the bypass button after that channel's bypass flag, as a reply, an
// edit and the button itself leave it: "Restore" while its EQ is bypassed, "Bypass" otherwise,
// a flat channel that is not bypassed included.
TEST_F(EditingTest, ChoosingAChannelTakesTheBypassTextFromItsBypassFlag) {
  Type("eq_gain_3", "2.0");  // output 1 has a band that is heard
  ClickOn(*w, "ch_enable_1");
  // A gain has to be set and taken away again: typing 0 into a band that is already flat would be
  // no change.
  Type("eq_gain_2", "1.0");
  Type("eq_gain_2", "0");  // output 2 turned flat by an edit: bypassed
  ASSERT_EQ(Live().channels[1].bypass, 1);
  ClickOn(*w, "ch_enable_2");  // output 3: flat as the processor holds it, not bypassed
  ASSERT_EQ(Live().currChannel, 2);
  ASSERT_TRUE(tuning::IsFlatEq(tuning::BandsOf(std::as_const(Live()), 2)));
  ASSERT_EQ(Live().channels[2].bypass, 0);
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
  ClickOn(*w, "ch_enable_1");
  EXPECT_EQ(Text("btn_bypass"), "${restore_eq}");
  ClickOn(*w, "ch_enable_0");
  ASSERT_EQ(Live().currChannel, 0);
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
}
