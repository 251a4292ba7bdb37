// The outputs as a whole on screen: speaker types from the output menu, reset, lock and link, the
// EQ bypass, reset and mode, the input source and routing, against the in-process virtual
// processor. Every declined question is checked to leave model, screen and processor alone.
#include <QCoreApplication>

#include "ControllerFixture.h"
#include "LogCapture.h"
#include "QtWait.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/KitTypes.h"
#include "ui/kit/MenuWnd.h"

namespace {

constexpr uint8_t kNoPair = 0xFF;

class OutputConfigTest : public ControllerTest {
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
  // Clicks a control as the user would (an option toggles first).
  void Click(const QString& name) { ASSERT_TRUE(C(name)->Activate()) << name.toStdString(); }
  // The output menu of channel ch, opened by its type button.
  CMenuWnd* OpenOutputMenu(int ch) {
    Click(QString::asprintf("ch_output_btn_%d", ch));
    return w->GetMenu();
  }
  // Lets a posted menu click reach the window.
  void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void ChooseOutput(int ch, const char* item) {
    CMenuWnd* menu = OpenOutputMenu(ch);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Choose(item)) << item;
    Deliver();
  }
  // Band 4 of channel ch audible, in the model and on the processor.
  void GiveBandGain(int ch, float gain) {
    Eq().SetCurChannelChange(ch);
    C<CEditUI>("eq_gain_4")->setText(QString::number(gain));
    C<CEditUI>("eq_gain_4")->Notify(DUI_MSGTYPE_KILLFOCUS);
    ASSERT_FLOAT_EQ(tuning::BandsOf(Live(), ch)[4].eqGain, gain);
  }
  // What the user sees and the processor holds, to compare before and after a declined question.
  struct Snapshot {
    tuning::TuningProfile model;
    sim::SceneSettings device;
    bool lock, link, peq;
    std::string bypassText;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Snap() {
    return {Live(),
            Device(),
            C<COptionUI>("btn_lock_output")->IsSelected(),
            C<COptionUI>("btn_link_output")->IsSelected(),
            C<COptionUI>("btn_arg_eq")->IsSelected(),
            Text("btn_bypass")};
  }
  static int From(uint8_t pair) { return pair >> 4; }
  static int To(uint8_t pair) { return pair & 0x0F; }
};

// The check marks show the assigned types; a type overlapping another output's speaker position
// cannot be chosen, while the channel's own position and "empty" always can.
TEST_F(OutputConfigTest, OutputMenuMarksAssignedTypesAndEnablesOnlyAssignableOnes) {
  struct Case {
    const char* item;
    bool checked, enabled;
  };
  // Channel 2 (index 1) holds front right full range; channel 1 front left full range.
  const Case cases[] = {
      {"output_menu_front_left_all_freq", true, false},    // held by channel 1
      {"output_menu_front_left_high_freq", false, false},  // overlaps channel 1's full range
      {"output_menu_front_right_all_freq", true, true},    // its own
      {"output_menu_front_right_high_freq", false, true},
      {"output_menu_subwoof_low", false, false},          // overlaps both subwoofers
      {"output_menu_center_high_freq", true, false},      // channel 5's
      {"output_menu_rear_left_high_freq", false, false},  // overlaps channel 3's full range
      {"output_item_empty", false, true},
  };
  CMenuWnd* menu = OpenOutputMenu(1);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Eq().OutputMenuChannel(), 1);
  for (const Case& c : cases) {
    EXPECT_EQ(menu->IsItemChecked(c.item), c.checked) << c.item;
    EXPECT_EQ(menu->IsItemEnabled(c.item), c.enabled) << c.item;
  }
}

TEST_F(OutputConfigTest, EmptyingAnOutputSetsTheFullRangeCrossoverAndKeepsItsEq) {
  GiveBandGain(2, 4.0f);
  const std::vector<tuning::EqBand> bandsBefore(tuning::BandsOf(Live(), 2).begin(), tuning::BandsOf(Live(), 2).end());
  const auto eqBefore = Device().outputs[2].eq;
  Eq().SetCurChannelChange(0);
  Clear();

  ChooseOutput(2, "output_item_empty");

  const tuning::ChannelSettings& c = Live().channels[2];
  EXPECT_EQ(Live().outputs[2], 0);
  EXPECT_EQ(c.crossover.hp.fs, 20);
  EXPECT_EQ(c.crossover.lp.fs, 20000);
  EXPECT_EQ(c.crossover.hp.slope, 0);
  EXPECT_EQ(c.crossover.lp.slope, 0);
  EXPECT_EQ(std::vector<tuning::EqBand>(tuning::BandsOf(Live(), 2).begin(), tuning::BandsOf(Live(), 2).end()),
            bandsBefore);
  EXPECT_EQ(Live().currChannel, 2);
  EXPECT_EQ(Text("hp_freq"), "20Hz");
  EXPECT_EQ(Text("ch_output_btn_2"), "${empty}");
  EXPECT_FALSE(C("speaker_15")->IsVisible()) << "rear left full range is no longer assigned";

  const sim::OutputChannel out = Device().outputs[2];
  EXPECT_EQ(out.type, 0);
  EXPECT_EQ(out.hpFreq, 20);
  EXPECT_EQ(out.hpSlope, 0);
  EXPECT_EQ(out.lpFreq, 20000);
  EXPECT_EQ(out.lpSlope, 0);
  EXPECT_EQ(out.eq, eqBefore);
  EXPECT_TRUE(Sets(device::DSP_EQ_CH).empty());
}

TEST_F(OutputConfigTest, ANameOutsideTheTypeTableChangesNothing) {
  LogCapture log;
  const Snapshot before = Snap();
  for (const char* name : {"output_menu_front", "output_menu_rear_left", "output_item_bogus"}) {
    auto rec = std::make_unique<MenuCommand>();
    rec->szName = name;
    platform::PostMessage(w->GetHWND(), WM_MENUCLICK, 0, 0, std::move(rec));
    Deliver();
    EXPECT_NE(log.Bytes().find(std::string(name) + " is no speaker type"), std::string::npos) << name;
  }
  EXPECT_EQ(Snap(), before);
  EXPECT_TRUE(Sets().empty());
}

// The newly assigned subwoofer keeps its level and its pair takes it; other types pull nobody.
TEST_F(OutputConfigTest, AssigningASubwooferPullsItsPairToItsLevel) {
  struct Case {
    int ch;
    const char* item;
    int pulled;  // -1: none
  };
  const Case cases[] = {
      {7, "output_menu_subwoof_right", 6},
      {6, "output_menu_subwoof_left", 7},
      {0, "output_menu_front_left_all_freq", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    for (int ch = 0; ch < 8; ++ch) Live().channels[ch].SetGain(-6.0f - static_cast<float>(ch));
    Live().channels[c.ch].SetGain(-3.0f);
    Clear();
    ChooseOutput(c.ch, c.item);
    const sim::SceneSettings device = Device();
    for (int ch = 0; ch < 8; ++ch) {
      const float expected = ch == c.ch || ch == c.pulled ? -3.0f : -6.0f - static_cast<float>(ch);
      EXPECT_FLOAT_EQ(Live().channels[ch].gain, expected) << ch;
      if (ch == c.ch || ch == c.pulled) {
        EXPECT_EQ(device.outputs[ch].level, -3) << ch;
      }
      if (ch == c.pulled) {
        EXPECT_EQ(C<CSliderUI>(QString::asprintf("slider_ch_volume_%d", ch))->GetValue(), -30);
      }
    }
    EXPECT_EQ(Sets(device::DSP_TRIM_CH).size(), c.pulled >= 0 ? 2u : 1u);
  }
}

// Left to right copies channel 1 to 2, 3 to 4 and 7 to 8; right to left the other way; the centre
// channels 5 and 6 have no partner. Linking locks.
TEST_F(OutputConfigTest, LinkingCopiesOneSideToTheOtherAndSendsThePairs) {
  struct Case {
    int choice;
    std::array<int, 3> from, to;
  };
  const Case cases[] = {{1, {0, 2, 6}, {1, 3, 7}}, {2, {1, 3, 7}, {0, 2, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    for (int i = 0; i < 3; ++i) {
      GiveBandGain(c.from[i], 2.0f + static_cast<float>(i));
      Live().channels[c.from[i]].SetGain(-10.0f - static_cast<float>(i));
      Live().channels[c.from[i]].crossover.hp.SetFs(100 + i);
    }
    Eq().SetCurChannelChange(c.to[0]);
    const tuning::TuningProfile before = Live();
    Clear();
    dialogs.answer = c.choice;
    Click("btn_link_output");

    const tuning::TuningProfile& live = Live();
    EXPECT_EQ(live.linkMode, 1);
    EXPECT_EQ(live.lockMode, 1);
    for (int i = 0; i < 3; ++i) {
      const int from = c.from[i], to = c.to[i];
      EXPECT_EQ(live.linkOutputs[from], to);
      EXPECT_FLOAT_EQ(tuning::BandsOf(live, to)[4].eqGain, tuning::BandsOf(before, from)[4].eqGain) << to;
      EXPECT_EQ(live.channels[to].crossover.hp.fs, before.channels[from].crossover.hp.fs) << to;
      EXPECT_FLOAT_EQ(live.channels[to].gain, before.channels[from].gain) << to;
      EXPECT_EQ(C<CSliderUI>(QString::asprintf("slider_ch_volume_%d", to))->GetValue(),
                static_cast<int>(before.channels[from].gain * 10))
          << to;
      dspmath::Curve freq, fresh;
      tuning::ComputeChannelCurve(live, to, freq, fresh);
      EXPECT_EQ(Eq().Curves()[to], fresh) << "the copy's curve is drawn anew, current or not";
    }
    for (int ch : {4, 5}) {
      EXPECT_EQ(live.linkOutputs[ch], -1);
      EXPECT_EQ(live.channels[ch], before.channels[ch]);
    }
    EXPECT_TRUE(C<COptionUI>("btn_link_output")->IsSelected());
    EXPECT_TRUE(C<COptionUI>("btn_lock_output")->IsSelected());
    EXPECT_FALSE(C("ch_output_btn_0")->IsEnabled());

    const sim::SceneSettings device = Device();
    EXPECT_EQ(device.link.link, 1);
    EXPECT_EQ(device.lock, 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(From(device.link.pairs[i]), c.from[i]);
      EXPECT_EQ(To(device.link.pairs[i]), c.to[i]);
    }
    EXPECT_EQ(device.link.pairs[3], kNoPair);
    // The copied level reaches the processor for the current channel and its partner.
    EXPECT_EQ(device.outputs[c.to[0]].level, static_cast<int>(before.channels[c.from[0]].gain));

    // Clicking again unlinks and unlocks.
    Click("btn_link_output");
    EXPECT_EQ(Live().linkMode, 0);
    EXPECT_EQ(Live().lockMode, 0);
    EXPECT_EQ(Live().linkOutputs, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_FALSE(C<COptionUI>("btn_link_output")->IsSelected());
    EXPECT_FALSE(C<COptionUI>("btn_lock_output")->IsSelected());
    EXPECT_TRUE(C("ch_output_btn_0")->IsEnabled());
    EXPECT_EQ(Device().link.link, 0);
    EXPECT_EQ(Device().lock, 0);
    EXPECT_EQ(Device().link.pairs[0], kNoPair);
  }
}

TEST_F(OutputConfigTest, LinkingWithoutAPairSaysSoAndStaysUnlinked) {
  for (int ch = 0; ch < 8; ++ch) Live().outputs[ch] = ch == 4 ? 19 : 0;
  Click("btn_link_output");
  EXPECT_EQ(Texts(), std::vector<std::string>{"${not_linkable_tips}"});
  EXPECT_EQ(Live().linkMode, 0);
  EXPECT_EQ(Live().lockMode, 0);
  EXPECT_FALSE(C<COptionUI>("btn_link_output")->IsSelected());
  EXPECT_EQ(Device().link.link, 0);
}

// "Default" restores the types out of the box, "emptied" clears them; both unlock and unlink.
TEST_F(OutputConfigTest, ResettingOutputsSetsTheTypesAndUnlocksAndUnlinks) {
  struct Case {
    int answer;
    std::array<int32_t, 8> types;
  };
  const Case cases[] = {{1, tuning::kDefaultOutputs}, {2, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    dialogs.answer = 1;
    Click("btn_link_output");
    ASSERT_EQ(Live().linkMode, 1);
    Live().channels[6].SetGain(-6.0f);
    Live().channels[7].SetGain(-2.0f);
    Eq().SetCurChannelChange(3);
    Clear();
    dialogs.answer = c.answer;
    dialogs.shown.clear();
    Click("btn_reset_output");

    ASSERT_EQ(Texts(), std::vector<std::string>{"${empty_output_tips}"});
    EXPECT_EQ(Live().outputs, c.types);
    EXPECT_EQ(Live().lockMode, 0);
    EXPECT_EQ(Live().linkMode, 0);
    EXPECT_EQ(Live().linkOutputs[0], -1);
    EXPECT_FALSE(C<COptionUI>("btn_lock_output")->IsSelected());
    EXPECT_FALSE(C<COptionUI>("btn_link_output")->IsSelected());
    EXPECT_TRUE(C("ch_output_btn_5")->IsEnabled());
    EXPECT_EQ(Live().currChannel, 0);
    for (int ch = 0; ch < 8; ++ch)
      EXPECT_EQ(Live().channels[ch].crossover, tuning::CrossoverDefaults(c.types[ch])) << ch;
    const sim::SceneSettings device = Device();
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(device.outputs[ch].type, c.types[ch]) << ch;
    EXPECT_EQ(device.lock, 0);
    EXPECT_EQ(device.link.link, 0);
    // Default: the right subwoofer plays at the left one's level, and one trim carries all eight.
    const bool subs = c.answer == 1;
    EXPECT_FLOAT_EQ(Live().channels[7].gain, subs ? -6.0f : -2.0f);
    EXPECT_EQ(device.outputs[7].level, subs ? -6 : -2);
    const std::vector<Frame> trims = Sets(device::DSP_TRIM_CH);
    ASSERT_FALSE(trims.empty());
    EXPECT_EQ(trims.back().data[2], 0);
    EXPECT_EQ(trims.back().data[3], 7);
  }
}

// Confirmed, the lock follows the question; unlocking also unlinks.
TEST_F(OutputConfigTest, LockingAndUnlockingAskFirst) {
  Click("btn_lock_output");
  EXPECT_EQ(dialogs.LastText(), "${lock_output_tips}");
  EXPECT_EQ(Live().lockMode, 1);
  EXPECT_TRUE(C<COptionUI>("btn_lock_output")->IsSelected());
  EXPECT_FALSE(C("ch_output_btn_3")->IsEnabled());
  EXPECT_EQ(Device().lock, 1);

  Click("btn_lock_output");
  EXPECT_EQ(dialogs.LastText(), "${unlock_output_tips}");
  EXPECT_EQ(Live().lockMode, 0);
  EXPECT_FALSE(C<COptionUI>("btn_lock_output")->IsSelected());
  EXPECT_TRUE(C("ch_output_btn_3")->IsEnabled());
  EXPECT_EQ(Device().lock, 0);

  Click("btn_link_output");
  ASSERT_EQ(Live().linkMode, 1);
  Click("btn_lock_output");
  EXPECT_EQ(Live().lockMode, 0);
  EXPECT_EQ(Live().linkMode, 0);
  EXPECT_EQ(Live().linkOutputs[0], -1);
  EXPECT_FALSE(C<COptionUI>("btn_link_output")->IsSelected());
  EXPECT_EQ(Device().link.link, 0);
  EXPECT_EQ(Device().lock, 0);
}

// Whatever the question, "no" (or closing it) leaves everything as it was, the buttons the click
// toggled included.
TEST_F(OutputConfigTest, DeclinedQuestionsChangeNothing) {
  struct Case {
    const char* button;
    bool linked;  // linked (and so locked) first
    const char* question;
  };
  const Case cases[] = {
      {"btn_reset_output", false, "${empty_output_tips}"}, {"btn_lock_output", false, "${lock_output_tips}"},
      {"btn_lock_output", true, "${unlock_output_tips}"},  {"btn_link_output", false, "${link_tips}"},
      {"btn_bypass", false, "${bypass_all_eq_tips}"},      {"btn_bypass", true, "${bypass_all_eq_tips}"},
      {"btn_reset_eq", true, "${reset_all_eq_tips}"},      {"btn_arg_eq", false, "${peq_mode_tips}"},
  };
  GiveBandGain(0, 3.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.linked ? " linked" : ""));
    dialogs.answer = 1;
    if (c.linked != (Live().linkMode == 1)) Click("btn_link_output");
    ASSERT_EQ(Live().linkMode == 1, c.linked);
    Eq().SetCurChannelChange(0);
    const Snapshot before = Snap();
    Clear();
    dialogs.shown.clear();
    dialogs.answer = 0;
    Click(c.button);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.question});
    EXPECT_EQ(Snap(), before);
    EXPECT_TRUE(Sets().empty());
  }
}

// An audible EQ is bypassed, a bypassed one restored; the link partner follows.
TEST_F(OutputConfigTest, BypassSwitchesTheEqOffAndOnForTheChannelAndItsPartner) {
  GiveBandGain(0, 3.0f);
  dialogs.answer = 1;
  Click("btn_link_output");
  Eq().SetCurChannelChange(0);
  dialogs.shown.clear();
  // The graph says "all bypass" for a bypassed channel only, never for one merely flat.
  auto* graph = C<UIEqualizer>("equalizer");
  Eq().SetCurChannelChange(2);
  EXPECT_FALSE(graph->IsBypassed()) << "a flat channel in use";
  Eq().SetCurChannelChange(0);

  Click("btn_bypass");
  EXPECT_TRUE(graph->IsBypassed());
  EXPECT_EQ(Texts(), std::vector<std::string>{"${bypass_all_eq_tips}"});
  EXPECT_EQ(Live().channels[0].bypass, 1);
  EXPECT_EQ(Live().channels[1].bypass, 1);
  EXPECT_EQ(Text("btn_bypass"), "${restore_eq}");
  EXPECT_EQ(C<CSliderUI>("eq_slider_4")->GetValue(), 0);
  EXPECT_FLOAT_EQ(tuning::BandsOf(Live(), 0)[4].eqGain, 3.0f) << "the gain is kept for the restore";
  EXPECT_EQ(Device().outputs[0].peqBypass, 1);
  EXPECT_EQ(Device().outputs[1].peqBypass, 1);

  Click("btn_bypass");
  EXPECT_EQ(dialogs.LastText(), "${restore_all_eq_tips}");
  EXPECT_EQ(Live().channels[0].bypass, 0);
  EXPECT_EQ(Live().channels[1].bypass, 0);
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
  EXPECT_FALSE(graph->IsBypassed());
  EXPECT_EQ(C<CSliderUI>("eq_slider_4")->GetValue(), 30);
  EXPECT_EQ(Device().outputs[0].peqBypass, 0);
  EXPECT_EQ(Device().outputs[1].peqBypass, 0);
}

TEST_F(OutputConfigTest, EqResetFlattensTheChannelAndItsPartnerToTheGraphicBands) {
  GiveBandGain(0, 3.0f);
  dialogs.answer = 1;
  Click("btn_link_output");
  Eq().SetCurChannelChange(0);
  tuning::BandsOf(Live(), 0)[7] = {-2.0f, 1.5f, 777, 0};
  tuning::BandsOf(Live(), 1)[30] = {5.0f, 2.0f, 15000, 1};
  const uint8_t bypass0 = Live().channels[0].bypass;
  Clear();

  Click("btn_reset_eq");
  for (int ch : {0, 1}) {
    const std::span<const tuning::EqBand> bands = tuning::BandsOf(std::as_const(Live()), ch);
    for (int i = 0; i < static_cast<int>(bands.size()); ++i) {
      EXPECT_EQ(bands[i], tuning::DefaultBand(i)) << ch << " band " << i;
      EXPECT_EQ(bands[i].freq, tuning::kGeqFrequencies[i]);
    }
  }
  EXPECT_FLOAT_EQ(tuning::DefaultBand(0).eqFactor, 5.8f);
  EXPECT_EQ(Live().channels[0].bypass, bypass0);
  EXPECT_EQ(Text("eq_gain_4"), "0.0");
  EXPECT_EQ(Text("eq_freq_7"), "100");
  EXPECT_EQ(Text("btn_bypass"), "${bypass_eq}");
  const std::vector<Frame> resets = Sets(device::DSP_EQ_RESET);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].data, (std::vector<uint8_t>{0, 0, 2, 0, 1}));
  EXPECT_EQ(Device().outputs[0].eq[4].gain, 18) << "0 dB on the processor";
}

TEST_F(OutputConfigTest, EqModeSwitchesTheEditableFieldsAndTheCurveDrag) {
  ASSERT_FALSE(C("eq_freq_3")->IsEnabled());
  Click("btn_arg_eq");
  EXPECT_EQ(Texts(), std::vector<std::string>{"${peq_mode_tips}"});
  EXPECT_TRUE(Eq().PeqMode());
  EXPECT_TRUE(C<COptionUI>("btn_arg_eq")->IsSelected());
  EXPECT_EQ(Text("btn_arg_eq"), "${peq_mode}");
  EXPECT_TRUE(C("eq_freq_3")->IsEnabled());
  EXPECT_TRUE(C("eq_q_3")->IsEnabled());
  EXPECT_TRUE(C<UIEqualizer>("equalizer")->GetDragAllDirection());

  Click("btn_arg_eq");
  EXPECT_EQ(dialogs.LastText(), "${geq_mode_tips}");
  EXPECT_FALSE(Eq().PeqMode());
  EXPECT_FALSE(C<COptionUI>("btn_arg_eq")->IsSelected());
  EXPECT_EQ(Text("btn_arg_eq"), "${geq_mode}");
  EXPECT_FALSE(C("eq_freq_3")->IsEnabled());
  EXPECT_FALSE(C<UIEqualizer>("equalizer")->GetDragAllDirection());
  EXPECT_TRUE(Sets().empty()) << "the mode is the tool's alone";
}

// Two-input sources hide inputs 3 to 6, the high-level source offers four, the low-level one six.
TEST_F(OutputConfigTest, TheInputSourceDecidesWhichInputBoxesAreOffered) {
  struct Case {
    int source;
    int shown;  // inputs 1..shown are visible
  };
  const Case cases[] = {{0, 2}, {4, 6}, {2, 2}, {5, 4}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    C<CComboUI>("btn_input_source")->SelectItem(c.source, true);
    EXPECT_EQ(Live().source, c.source);
    for (int ch = 0; ch < 8; ++ch) {
      for (int k = 1; k <= 6; ++k) {
        CControlUI* box = C(QString::asprintf("option_ch_in%d_%d", k, ch));
        EXPECT_EQ(box->IsVisible(), k <= c.shown) << ch << " input " << k;
        if (k == 3 || k == 4) {
          EXPECT_EQ(box->IsEnabled(), k <= c.shown) << ch << " input " << k;
        }
        EXPECT_EQ(box->IsSelected(), (Live().inputs[c.source][ch] >> (k - 1) & 1) != 0);
      }
    }
    Settle();
    EXPECT_EQ(vp->State().unit.source, tuning::kInputSources[c.source].deviceCode);
  }
}

// A source the processor reports offers its inputs as a source chosen on screen does.
TEST_F(OutputConfigTest, TheReportedSourceAlsoDecidesTheInputBoxes) {
  C<CComboUI>("btn_input_source")->SelectItem(4, true);
  platform::Message m;
  m.id = device::WM_DSP_VALUE;
  m.wParam = device::DSP_SOURCE_SWITCH;
  m.lParam = tuning::kInputSources[0].deviceCode;
  Eq().OnDeviceMessage(m);
  EXPECT_EQ(Live().source, 0);
  EXPECT_EQ(C<CComboUI>("btn_input_source")->GetCurSel(), 0);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(C(QString::asprintf("option_ch_in%d_3", k))->IsVisible(), k <= 2) << k;
}

// An input switched on at level 0 would stay silent: it starts at 100.
TEST_F(OutputConfigTest, SwitchingAnInputOnRoutesItAndRaisesASilentMixLevel) {
  struct Case {
    int level;  // before
    bool trimSent;
  };
  const Case cases[] = {{0, true}, {40, false}};
  C<CComboUI>("btn_input_source")->SelectItem(4, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Live().inputs[4][0] &= ~2;
    Live().inputMixTrim[4][1][0] = c.level;
    C<COptionUI>("option_ch_in2_0")->Selected(false);
    Clear();

    Click("option_ch_in2_0");
    EXPECT_EQ(Live().inputs[4][0] & 2, 2);
    EXPECT_EQ(Live().inputMixTrim[4][1][0], c.trimSent ? 100 : c.level);
    const sim::SceneSettings device = Device();
    EXPECT_EQ(device.sources[4].mix[0], Live().inputs[4][0]);
    EXPECT_EQ(Sets(device::DSP_INPUT_MIX_CH_TRIM).size(), c.trimSent ? 1u : 0u);
    if (c.trimSent) {
      EXPECT_EQ(device.sources[4].inputs[1].mixTrim[0], 100);
    }

    // Switched off again: the route goes, the level stays.
    Clear();
    Click("option_ch_in2_0");
    EXPECT_EQ(Live().inputs[4][0] & 2, 0);
    EXPECT_EQ(Device().sources[4].mix[0] & 2, 0);
    EXPECT_TRUE(Sets(device::DSP_INPUT_MIX_CH_TRIM).empty());
  }
}

TEST_F(OutputConfigTest, ASpeakerIconSelectsTheChannelPlayingIt) {
  Click("speaker_19");  // centre tweeter: channel 5
  EXPECT_EQ(Live().currChannel, 4);
  EXPECT_TRUE(C<COptionUI>("ch_enable_4")->IsSelected());
  EXPECT_TRUE(C("speaker_19")->IsSelected());
  Eq().SetSpeakerFocus(0);
  Eq().SetSpeakerFocus(25);
  EXPECT_EQ(Live().currChannel, 4);
}

// The factory default needs a processor; the other settings items do not.
TEST_F(OutputConfigTest, SettingsMenuOffersTheFactoryDefaultOnlyWhenConnected) {
  Click("btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  EXPECT_TRUE(w->GetMenu()->IsItemEnabled("option_item_reset_default"));
  w->GetMenu()->Close();

  Eq().ConnectDevice(true);  // disconnects
  WAIT_EQ(Eq().State(), State::kNotConnected, 5000);
  Click("btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  // An update needs a processor as much as the factory default does.
  EXPECT_FALSE(w->GetMenu()->IsItemEnabled("option_item_reset_default"));
  EXPECT_FALSE(w->GetMenu()->IsItemEnabled("option_item_firmware_upgrade"));
  for (const char* item : {"option_item_language", "option_item_about"})
    EXPECT_TRUE(w->GetMenu()->IsItemEnabled(item)) << item;
  w->GetMenu()->Close();

  // Not connected, the source is still chosen on screen but nothing is sent.
  ClearSent();
  C<CComboUI>("btn_input_source")->SelectItem(4, true);
  EXPECT_EQ(Live().source, 4);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
