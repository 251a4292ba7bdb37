// The calibration window against the virtual processor's scripted run: which outputs may be
// measured, starting, stopping, the processor's states on screen, the spectra and EQ bands it
// hands back, and what applying, discarding and closing tell the processor.
#include <QCoreApplication>
#include <atomic>
#include <cmath>

#include "QtWait.h"
#include "ToolsFixture.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/Clock.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/windows/AutoCalWnd.h"

using device::CMD_DSP;
using device::OP_GET;
using testsupport::Bytes;

namespace {

constexpr uint8_t kIrcCtrl = device::DSP_IRC_CTRL;

class AutoCalTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // Front and rear pairs, an empty output 5, subwoofers on 7 and 8.
    Live().outputs = {6, 12, 15, 18, 0, 20, 22, 24};
  }

  std::unique_ptr<CAutoCalWnd> Open() {
    auto w = std::make_unique<CAutoCalWnd>(eq);
    EXPECT_TRUE(w->CreateOver(nullptr, "AutoCalWnd"));
    w->ShowWindow(true);
    return w;
  }

  // Posts a message as the link's parser would and lets the window take it.
  static void Post(CAutoCalWnd& w, uint32_t id, uintptr_t wParam, intptr_t lParam,
                   std::unique_ptr<platform::MessageRecord> record = nullptr) {
    ASSERT_TRUE(platform::PostMessage(w.GetHWND(), id, wParam, lParam, std::move(record)));
    QCoreApplication::sendPostedEvents();
  }

  // Runs the processor's scripted calibration to its end.
  void RunToEnd(CAutoCalWnd& w) {
    ClickOn(w, "start_auto_cal");
    ASSERT_TRUE(w.IsRunning());
    WAIT_TRUE(!w.IsRunning(), 20000);
    // What the worker posted before it ended is taken in.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(w.HasResults());
  }

  std::vector<Bytes> IrcCtrls() {
    std::vector<Bytes> out;
    for (const auto& f : Sent(CMD_DSP, kIrcCtrl)) out.push_back(f.data);
    return out;
  }

  static QString Tips(CAutoCalWnd& w) { return w.FindControl("tips")->GetText(); }

  platform::ScopedClockScale fast{0.01};
};

}  // namespace

TEST_F(AutoCalTest, EmptyAndSubwooferOutputsCannotBeChosen) {
  auto w = Open();
  EXPECT_EQ(eq.Link().IrcHwnd(), w->GetHWND());
  for (int ch = 0; ch < 8; ++ch) {
    SCOPED_TRACE(ch);
    auto* o = w->FindControl<COptionUI>(QString("ch_checkbox_%1").arg(ch));
    ASSERT_NE(o, nullptr);
    const bool measurable = ch != 4 && ch < 6;
    EXPECT_EQ(o->IsEnabled(), measurable);
    EXPECT_EQ(o->IsSelected(), measurable);
    EXPECT_EQ(w->ChannelFlags()[ch], measurable ? 1 : 0);
    // Only the subwoofers say why; an empty output has nothing to measure.
    EXPECT_EQ(o->GetToolTip(), ch >= 6 ? QString("${irc_subwoof_not_test}") : QString());
  }
  w->Close(0);
}

// Each curve set follows its display option; an output's button shows or hides both of its
// curves.
TEST_F(AutoCalTest, DisplayOptionsAndOutputsChooseTheCurvesShown) {
  auto w = Open();
  auto* curve = w->FindControl<UIEqualizerAc>("equalizer_ac");
  ASSERT_NE(curve, nullptr);
  using Flags = UIEqualizerAc::ShowFlags;
  const Flags measurable = {1, 1, 1, 1, 0, 1, 0, 0};
  const Flags none{};
  EXPECT_EQ(curve->EqShowFlags(), measurable);
  EXPECT_EQ(curve->SpectrumShowFlags(), measurable);
  const struct {
    const char* click;
    Flags eq, spectra;
  } steps[] = {
      {"display_eq", none, measurable},    {"ch_checkbox_0", none, {0, 1, 1, 1, 0, 1, 0, 0}},
      {"display_spk", none, none},         {"display_eq", {0, 1, 1, 1, 0, 1, 0, 0}, none},
      {"ch_checkbox_0", measurable, none}, {"display_spk", measurable, measurable},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.click);
    ClickOn(*w, s.click);
    EXPECT_EQ(curve->EqShowFlags(), s.eq);
    EXPECT_EQ(curve->SpectrumShowFlags(), s.spectra);
  }
  w->Close(0);
}

TEST_F(AutoCalTest, WithEveryItemClearedStartOnlyWarns) {
  auto w = Open();
  for (const char* item : {"irc_eq", "irc_delay", "irc_phase"}) ClickOn(*w, item);
  EXPECT_EQ(w->IrcModel(), 0);
  ClearWrites();
  ClickOn(*w, "start_auto_cal");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "${tips}");
  EXPECT_EQ(dialogs.shown[0].text, "${irc_option_warning_tips}");
  EXPECT_EQ(dialogs.shown[0].button, "${confirm}");
  EXPECT_FALSE(w->IsRunning());
  EXPECT_TRUE(writes.Frames().empty());
  // One item back on is enough.
  ClickOn(*w, "irc_delay");
  EXPECT_EQ(w->IrcModel(), 2);
  w->Close(0);
}

// The whole scripted run: the items, outputs and target curve go out with the start; every
// measured output's spectrum and EQ are fetched and drawn once; the progress is posted for every
// state but the processor's data step.
TEST_F(AutoCalTest, ARunFetchesEveryMeasuredOutputAndEndsWithResults) {
  auto w = Open();
  ClickOn(*w, "irc_phase");       // EQ and delay only
  ClickOn(*w, "audio_effect_2");  // target curve 3
  ClickOn(*w, "ch_checkbox_1");   // output 2 left out
  ClearWrites();
  RunToEnd(*w);

  EXPECT_EQ(w->IrcChannels(), 0x2D);
  EXPECT_EQ(w->EffectIndex(), 3);
  const auto module = Sent(CMD_DSP, device::DSP_IRC_TEST_MODULE);
  ASSERT_EQ(module.size(), 1u);
  EXPECT_EQ(module[0].data, Bytes{0x03});
  const auto ctrls = IrcCtrls();
  ASSERT_EQ(ctrls.size(), 1u);
  EXPECT_EQ(ctrls[0], (Bytes{1, 0x00, 0x2D, 3}));

  for (int ch : {0, 2, 3, 5}) {
    SCOPED_TRACE(ch);
    std::vector<Bytes> spectra, bands;
    for (const auto& f : Sent(CMD_DSP, device::DSP_IRC_SPECTRUM, OP_GET))
      if (f.data[0] == ch) spectra.push_back(f.data);
    for (const auto& f : Sent(CMD_DSP, device::DSP_IRC_EQ, OP_GET))
      if (f.data[0] == ch) bands.push_back(f.data);
    ASSERT_EQ(spectra.size(), 14u);
    for (int k = 0; k < 13; ++k) EXPECT_EQ(spectra[k], (Bytes{uint8_t(ch), uint8_t(9 * k), uint8_t(9 * k + 8)}));
    EXPECT_EQ(spectra[13], (Bytes{uint8_t(ch), 117, 120}));
    EXPECT_EQ(bands, (std::vector<Bytes>{{uint8_t(ch), 0, 5}, {uint8_t(ch), 6, 10}}));
    EXPECT_EQ(w->EqRedraws(ch), 1);
    // The processor's band 10 of this output: 16 kHz, Q 1.41.
    EXPECT_EQ(w->Band(ch, 10).freq, 16000);
    EXPECT_NEAR(w->Band(ch, 10).eqFactor, 1.41f, 1e-4f);
  }
  EXPECT_EQ(w->EqRedraws(1), 0);

  // States 0..6 and the end post their progress, the data step does not.
  EXPECT_EQ(w->ProgressPosts(), 8);
  EXPECT_EQ(w->FindControl<CProgressUI>("progress")->GetValue(), 100);
  EXPECT_EQ(Tips(*w), "${irc_completed}");
  EXPECT_TRUE(w->FindControl("closebtn")->IsEnabled());
  EXPECT_EQ(w->FindControl("start_auto_cal")->GetText(), "${start_irc}");
  w->Close(0);
}

TEST_F(AutoCalTest, SecondStartClickStopsTheRun) {
  auto w = Open();
  ClearWrites();
  ClickOn(*w, "start_auto_cal");
  EXPECT_EQ(w->FindControl("start_auto_cal")->GetText(), "${stop}");
  EXPECT_EQ(Tips(*w), "${start_irc_tips}");
  EXPECT_FALSE(w->FindControl("closebtn")->IsEnabled());
  WAIT_TRUE(w->IrcStatus() >= device::IRC_RET_LEVEL_TEST, 10000);

  ClickOn(*w, "start_auto_cal");
  // The worker stops the run on the processor and ends; the window waits for its notice.
  EXPECT_FALSE(w->FindControl("start_auto_cal")->IsEnabled());
  WAIT_EQ(Tips(*w), QString("${irc_stoped}"), 10000);
  EXPECT_FALSE(w->IsRunning());
  const auto ctrls = IrcCtrls();
  ASSERT_EQ(ctrls.size(), 2u);
  EXPECT_EQ(ctrls[1], (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Tips(*w), "${irc_stoped}");
  EXPECT_TRUE(w->FindControl("closebtn")->IsEnabled());
  EXPECT_TRUE(w->FindControl("start_auto_cal")->IsEnabled());
  EXPECT_EQ(w->FindControl("start_auto_cal")->GetText(), "${start_irc}");
  EXPECT_FALSE(w->HasResults());

  // The worker asks nothing more once stopped; without a result there is nothing to apply.
  ClearWrites();
  QCoreApplication::sendPostedEvents();
  ClickOn(*w, "irc_save_data");
  ClickOn(*w, "irc_cancel_data");
  EXPECT_EQ(Tips(*w), "${irc_start_tips}");
  EXPECT_TRUE(writes.Frames().empty());
  w->Close(0);
}

// Stopping only asks the worker: the click returns while the worker still waits for a processor
// that has stopped answering, and the stop completes once the worker gets out of its exchange.
TEST_F(AutoCalTest, StopDoesNotWaitForTheProcessor) {
  platform::ScopedClockScale full(1.0);  // the worker's read waits its whole 10 s
  auto w = Open();
  std::atomic<bool> polled{false};
  writes.OnWrite([this, &polled](size_t, const testsupport::Frame& f) {
    if (f.sub != kIrcCtrl || f.op != OP_GET) return;
    vp->DropNextReplies(1000);
    polled = true;
  });
  ClickOn(*w, "start_auto_cal");
  WAIT_TRUE(polled.load(), 10000);
  ASSERT_TRUE(vp->WaitForBlockedRead(std::chrono::milliseconds(10000)));
  ClickOn(*w, "start_auto_cal");
  EXPECT_TRUE(w->IsRunning()) << "the click waited for the worker's exchange";
  EXPECT_EQ(Tips(*w), "${irc_stopping}");
  EXPECT_FALSE(w->FindControl("start_auto_cal")->IsEnabled());
  // Closing the link ends the read at once.
  eq.Link().CloseHIDDevice(false);
  WAIT_EQ(Tips(*w), QString("${irc_stoped}"), 5000);
  EXPECT_FALSE(w->IsRunning());
  EXPECT_TRUE(w->FindControl("start_auto_cal")->IsEnabled());
  writes.OnWrite(nullptr);
  w->Close(0);
}

// Closing while the processor measures tells it to stop before the worker is joined; the window
// closes once that is done and gives the link's calibration handle back.
TEST_F(AutoCalTest, ClosingDuringARunStopsItOnTheProcessor) {
  auto w = Open();
  ClearWrites();
  ClickOn(*w, "start_auto_cal");
  WAIT_TRUE(w->IrcStatus() >= device::IRC_RET_SPK_STATUS_TEST, 10000);
  // A question would have no one to answer it on this way out.
  dialogs.answer = 1;
  w->Close(1);
  WAIT_TRUE(!w->isVisible(), 10000);
  EXPECT_FALSE(w->IsRunning());
  EXPECT_FALSE(w->WasApplied());
  const auto ctrls = IrcCtrls();
  ASSERT_GE(ctrls.size(), 2u);
  EXPECT_EQ(ctrls[1], (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(eq.Link().IrcHwnd(), 0u);
  EXPECT_TRUE(dialogs.shown.empty());
  // Nothing is asked of the processor after the stop.
  const auto frames = writes.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().sub, kIrcCtrl);
  EXPECT_EQ(frames.back().op, device::OP_SET);
}

// After a run, closing asks whether to apply: yes applies it on the processor (whose outputs
// then hold the calibrated bands), no discards it there.
TEST_F(AutoCalTest, ClosingAfterARunAsksWhetherToApply) {
  const struct {
    int answer;
    Bytes ctrl;
    bool applied;
  } cases[] = {{0, {3, 0, 0, 0}, false}, {1, {2, 0, 0, 5}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto before = vp->State().live.outputs[0].eq[10];
    auto w = Open();
    ClickOn(*w, "audio_effect_4");
    RunToEnd(*w);
    ClearWrites();
    dialogs.shown.clear();
    dialogs.answer = c.answer;
    ClickOn(*w, "closebtn");
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "ask");
    EXPECT_EQ(dialogs.shown[0].title, "${tips}");
    EXPECT_EQ(dialogs.shown[0].text, "${irc_apply_tips}");
    EXPECT_EQ(IrcCtrls(), std::vector<Bytes>{c.ctrl});
    EXPECT_EQ(w->WasApplied(), c.applied);
    const auto after = vp->State().live.outputs[0].eq[10];
    EXPECT_EQ(after.freq != before.freq, c.applied) << "the processor's output 1, band 11";
  }
}

TEST_F(AutoCalTest, ApplyAndDiscardActOncePerResult) {
  const struct {
    const char* button;
    Bytes ctrl;
    const char* tips;
  } cases[] = {{"irc_save_data", {2, 0, 0, 0}, "${irc_applyed}"}, {"irc_cancel_data", {3, 0, 0, 0}, "${irc_canceled}"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto w = Open();
    RunToEnd(*w);
    ClearWrites();
    ClickOn(*w, c.button);
    EXPECT_EQ(Tips(*w), c.tips);
    ClickOn(*w, "irc_save_data");
    ClickOn(*w, "irc_cancel_data");
    EXPECT_EQ(Tips(*w), "${irc_start_tips}");
    EXPECT_EQ(IrcCtrls(), std::vector<Bytes>{c.ctrl});
    // Decided already: closing asks nothing and sends nothing.
    ClearWrites();
    dialogs.shown.clear();
    ClickOn(*w, "closebtn");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(IrcCtrls().empty());
  }
}

// Every state the processor reports, as the window shows it.
TEST_F(AutoCalTest, ProcessorStatesOnScreen) {
  const struct {
    int status;
    intptr_t value;
    const char* tips;  // null: unchanged
    bool idle;         // the start and close buttons are offered again
    bool results;
  } cases[] = {
      {0, 3, nullptr, false, false},
      {1, 10, "${detect_speaker}", false, false},
      {2, 20, "${detect_level}", false, false},
      {3, 30, "${detect_location}", false, false},
      {4, 40, "${adjust_ch_volume}", false, false},
      {5, 50, "${compensate_eq}", false, false},
      {6, 60, "${test_freq_response}", false, false},
      {7, 2, nullptr, false, false},
      {8, 2, nullptr, false, false},
      {9, 90, "${test_freq_response}", false, false},
      {10, 100, "${irc_completed}", true, true},
      {12, 100, "${irc_completed}", true, true},
      {11, 0, "${irc_failed_level}", true, false},
      {11, 1, "${irc_failed_mic}", true, false},
      {11, 2, "${irc_failed_speaker}", true, false},
      {11, 3, "${irc_failed_delay}", true, false},
      {11, 4, "${irc_failed_ch_volume}", true, false},
      {11, 5, "${irc_failed_eq}", true, false},
      {11, 7, nullptr, true, false},
  };
  eq.Link().CloseHIDDevice(false);  // the states come from here alone
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << "/" << c.value);
    auto w = Open();
    w->FindControl("closebtn")->SetEnabled(false);
    w->FindControl("start_auto_cal")->SetEnabled(false);
    Post(*w, device::WM_IRC_VALUE, c.status, c.value);
    EXPECT_EQ(w->IrcStatus(), c.status);
    EXPECT_EQ(Tips(*w), c.tips != nullptr ? QString(c.tips) : QString("${irc_start_tips}"));
    EXPECT_EQ(w->FindControl("closebtn")->IsEnabled(), c.idle);
    EXPECT_EQ(w->FindControl("start_auto_cal")->IsEnabled(), c.idle);
    EXPECT_EQ(w->HasResults(), c.results);
    w->Close(0);
  }
}

// The processor hands bands over in two portions; the curve is computed once, when the second
// portion's last band (index 10) arrives. Bands and points outside the window's tables are
// outside input and are ignored.
TEST_F(AutoCalTest, EqCurveIsRedrawnOnlyAtBandTen) {
  eq.Link().CloseHIDDevice(false);
  auto w = Open();
  auto band = [](int ch, int b, float gain) {
    auto r = std::make_unique<device::IrcEqReply>();
    r->ch = ch;
    r->band = b;
    r->freq = 1000 + b;
    r->Q = 2.0f;
    r->Gain = gain;
    return r;
  };
  for (int b = 0; b <= 9; ++b) Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_EQ, 0, band(2, b, 3.0f));
  EXPECT_EQ(w->EqRedraws(2), 0);
  EXPECT_FLOAT_EQ(w->Band(2, 9).eqGain, 3.0f);
  EXPECT_EQ(w->Band(2, 9).freq, 1009);
  Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_EQ, 0, band(2, 10, -2.0f));
  EXPECT_EQ(w->EqRedraws(2), 1);

  const struct { int ch, band; } outside[] = {{0, 31}, {6, 11}, {8, 10}, {-1, 10}, {0, -1}};
  for (const auto& o : outside) Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_EQ, 0, band(o.ch, o.band, 6.0f));
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(w->EqRedraws(ch), ch == 2 ? 1 : 0) << ch;
  EXPECT_FLOAT_EQ(w->Band(6, 10).eqGain, 0.0f);

  auto point = [](int ch, int b) {
    auto r = std::make_unique<device::IrcSpectrumReply>();
    r->ch = ch;
    r->band = b;
    r->freq = NAN;
    r->Gain = 1.0f;
    return r;
  };
  Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_SPECTRUM, 0, point(1, 120));
  Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_SPECTRUM, 0, point(1, 121));
  Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_SPECTRUM, 0, point(9, 0));

  auto distance = std::make_unique<device::IrcDistanceReply>();
  distance->ch = 3;
  distance->distance = 1.25f;
  Post(*w, device::WM_IRC_VALUE, device::DSP_IRC_DISTANCE, 0, std::move(distance));
  CControlUI* label = w->FindControl("ch_4: ");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->IsVisible());
  EXPECT_EQ(label->GetText(), "1.250000");
  w->Close(0);
}

// The processor pulled out in the middle of a run: the worker ends by itself and the window can
// be closed again.
TEST_F(AutoCalTest, ProcessorGoneEndsTheRun) {
  auto w = Open();
  ClickOn(*w, "start_auto_cal");
  WAIT_TRUE(w->IrcStatus() >= device::IRC_RET_SPK_STATUS_TEST, 10000);
  vp->Unplug();
  WAIT_EQ(Tips(*w), QString("${irc_device_lost}"), 20000);
  EXPECT_FALSE(w->IsRunning());
  EXPECT_TRUE(w->FindControl("closebtn")->IsEnabled());
  EXPECT_EQ(w->FindControl("start_auto_cal")->GetText(), "${start_irc}");
  ClickOn(*w, "closebtn");
  EXPECT_FALSE(w->isVisible());
}
