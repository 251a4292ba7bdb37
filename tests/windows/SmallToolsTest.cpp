// The noise threshold and power-off delay windows against the virtual processor: clamping,
// the "off" threshold, what is stored and sent, and the noise polling while the window is open.
#include <QTemporaryDir>
#include <cmath>

#include "QtWait.h"
#include "ToolsFixture.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/kit/SliderUI.h"
#include "ui/windows/NoiseThresholdWnd.h"
#include "ui/windows/PowerOffDelayWnd.h"

using device::CMD_DSP;
using device::CMD_MCU;
using device::OP_GET;

namespace {

constexpr uint8_t kThresholdSub = 0x26;

template <typename Wnd>
std::unique_ptr<Wnd> Open(EqualizerManager& eq, const char* title) {
  auto w = std::make_unique<Wnd>(eq);
  EXPECT_TRUE(w->CreateOver(nullptr, QString::fromLatin1(title)));
  w->ShowWindow(true);
  return w;
}

}  // namespace

TEST_F(ToolsTest, ThresholdIsClampedShownStoredAndSent) {
  const struct {
    int stored;
    const char* typed;  // null: press the key on the field as it is
    Qt::Key key;
    int value;
    const char* shown;
  } cases[] = {
      {-61, nullptr, Qt::Key_Up, -60, "-60dBu"},  // off, one step up
      {-50, "-30", Qt::Key_Return, -40, "-40dBu"},
      {-50, "-70", Qt::Key_Return, -61, "Off"},
      {-50, "abc", Qt::Key_Return, -40, "-40dBu"},  // not a number reads as 0
      {-60, nullptr, Qt::Key_Down, -61, "Off"},
      {-40, nullptr, Qt::Key_Up, -40, "-40dBu"},  // the top stays and is sent again
      {-61, "Off", Qt::Key_Return, -61, "Off"},   // the off text reads back as off
      {-45, "-52dBu", Qt::Key_Return, -52, "-52dBu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "key");
    Live().inputThreshold = c.stored;
    auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
    auto* edit = w->FindControl<CEditUI>("value_edt");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), c.stored < -60 ? QString("Off") : QString("%1dBu").arg(c.stored));
    ClearWrites();
    if (c.typed != nullptr) {
      Type(edit, c.typed, c.key);
    } else {
      QTest::keyClick(edit, c.key);
    }
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_EQ(Live().inputThreshold, c.value);
    const auto sent = Sent(CMD_DSP, kThresholdSub);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, testsupport::Bytes{static_cast<uint8_t>(static_cast<int8_t>(c.value))});
    w->Close(0);
  }
}

TEST_F(ToolsTest, ArrowKeysStepTheThresholdAnywhereInTheWindow) {
  Live().inputThreshold = -61;
  auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
  QTest::keyClick(w.get(), Qt::Key_Up);
  EXPECT_EQ(Live().inputThreshold, -60);
  EXPECT_EQ(w->FindControl<CEditUI>("value_edt")->text(), "-60dBu");
  w->Close(0);
}

// The shown inputs follow the live source, and only those are polled; the reply the processor
// gives reaches the window through the link's panel handle.
TEST_F(ToolsTest, NoiseOfTheSourcesInputsIsPolledAndShown) {
  const struct { int source, inputs; } cases[] = {{0, 2}, {4, 6}, {5, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Live().source = c.source;
    ClearWrites();
    auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
    EXPECT_EQ(eq.Link().PanelHwnd(), w->GetHWND());
    EXPECT_TRUE(w->IsPolling());
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(w->FindControl(QString("prg_group_%1").arg(i))->IsVisible(), i < c.inputs) << i;
      EXPECT_EQ(w->FindControl(QString("in_%1").arg(i))->IsVisible(), i < c.inputs) << i;
      EXPECT_EQ(w->FindControl<CProgressUI>(QString("progress_%1").arg(i))->GetValue(), -100);
    }
    // The timer's first poll asks for exactly the shown inputs.
    auto* noise0 = w->FindControl<CLabelUI>("noise_0");
    WAIT_EQ(noise0->GetText(), QString(" -59.5"), 3000);
    EXPECT_EQ(w->FindControl<CProgressUI>("progress_0")->GetValue(), -59);
    const auto polls = Sent(CMD_DSP, device::INPUT_NOISE, OP_GET);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls[0].data, (testsupport::Bytes{0, static_cast<uint8_t>(c.inputs - 1)}));
    w->Close(0);
  }
}

TEST_F(ToolsTest, NoiseReplyBeyondTheShownInputsIsIgnored) {
  Live().source = 0;  // two inputs
  eq.Link().CloseHIDDevice(true);
  auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
  EXPECT_FALSE(w->IsPolling()) << "no polling without an open device";
  auto rec = std::make_unique<device::InputNoiseReply>();
  rec->noise[0] = -59.5f;
  rec->noise[1] = -65.0f;
  rec->noise[2] = -30.0f;
  ASSERT_TRUE(
      platform::PostMessage(eq.Link().PanelHwnd(), device::WM_DSP_VALUE, device::INPUT_NOISE, 0, std::move(rec)));
  WAIT_EQ(w->FindControl<CLabelUI>("noise_1")->GetText(), QString(" -65.0"), 2000);
  EXPECT_EQ(w->FindControl<CLabelUI>("noise_0")->GetText(), " -59.5");
  EXPECT_EQ(w->FindControl<CProgressUI>("progress_1")->GetValue(), -65);
  EXPECT_EQ(w->FindControl<CLabelUI>("noise_2")->GetText(), "");
  EXPECT_EQ(w->FindControl<CProgressUI>("progress_2")->GetValue(), -100);
  w->Close(0);
}

// Every way out stops the polling and gives the panel handle back; a source without analogue
// inputs has nothing to poll.
TEST_F(ToolsTest, ClosingStopsTheNoisePolling) {
  for (const char* button : {"confirm_btn", "cancel_btn", "closebtn"}) {
    SCOPED_TRACE(button);
    Live().source = 4;
    auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
    ASSERT_TRUE(w->IsPolling());
    ClickOn(*w, button);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->IsPolling());
    EXPECT_EQ(eq.Link().PanelHwnd(), 0u);
    // A timer that still fired would ask again: a poll after closing asks nothing.
    ClearWrites();
    w->PollNoise();
    EXPECT_TRUE(Sent(CMD_DSP, device::INPUT_NOISE, OP_GET).empty());
  }
  Live().source = 3;
  auto w = Open<CNoiseThresholdWnd>(eq, "NoiseThresholdWnd");
  EXPECT_EQ(w->InputCount(), 0);
  EXPECT_FALSE(w->IsPolling());
  w->Close(0);
}

TEST_F(ToolsTest, PowerOffDelayIsClampedStoredAndSent) {
  const struct {
    int stored;
    const char* typed;  // null: the key on the field as it is
    Qt::Key key;
    int value;
  } cases[] = {
      {0, "1200", Qt::Key_Return, 1000},    {500, "-5", Qt::Key_Return, 0}, {500, "abc", Qt::Key_Return, 0},
      {1000, nullptr, Qt::Key_Up, 1000},    {0, nullptr, Qt::Key_Down, 0},  {250, nullptr, Qt::Key_Up, 251},
      {300, "750 ms", Qt::Key_Return, 750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "key");
    Live().powerOffTime = c.stored;
    auto w = Open<CPowerOffDelayWnd>(eq, "PowerOffDelayWnd");
    auto* edit = w->FindControl<CEditUI>("value_edt");
    auto* slider = w->FindControl<CSliderUI>("slider_poweroff_delay");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(edit->text(), QString("%1 ms").arg(c.stored));
    EXPECT_EQ(slider->GetValue(), c.stored);
    EXPECT_EQ(eq.Link().PanelHwnd(), w->GetHWND());
    ClearWrites();
    if (c.typed != nullptr) {
      Type(edit, c.typed, c.key);
    } else {
      QTest::keyClick(edit, c.key);
    }
    EXPECT_EQ(edit->text(), QString("%1 ms").arg(c.value));
    EXPECT_EQ(slider->GetValue(), c.value);
    EXPECT_EQ(Live().powerOffTime, c.value);
    const auto sent = Sent(CMD_MCU, device::MCU_POWER_OFF_TIME);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, (testsupport::Bytes{static_cast<uint8_t>(c.value >> 8), static_cast<uint8_t>(c.value)}));
    w->Close(0);
    EXPECT_EQ(eq.Link().PanelHwnd(), 0u);
  }
}

TEST_F(ToolsTest, PowerOffSliderAndConfirmSendTheirValue) {
  Live().powerOffTime = 100;
  auto w = Open<CPowerOffDelayWnd>(eq, "PowerOffDelayWnd");
  auto* slider = w->FindControl<CSliderUI>("slider_poweroff_delay");
  ClearWrites();
  slider->SetValue(250, true);  // as a drag let go at 250
  EXPECT_EQ(w->FindControl<CEditUI>("value_edt")->text(), "250 ms");
  EXPECT_EQ(Live().powerOffTime, 250);
  auto sent = Sent(CMD_MCU, device::MCU_POWER_OFF_TIME);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (testsupport::Bytes{0x00, 0xFA}));

  // What is typed and confirmed without Enter still counts.
  w->FindControl<CEditUI>("value_edt")->setText("3000");
  ClearWrites();
  ClickOn(*w, "confirm_btn");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Live().powerOffTime, 1000);
  sent = Sent(CMD_MCU, device::MCU_POWER_OFF_TIME);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].data, (testsupport::Bytes{0x03, 0xE8}));
}
