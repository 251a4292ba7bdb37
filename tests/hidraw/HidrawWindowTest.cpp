// The desktop tool on its default device (hidapi, udev hot-plug) against a processor behind an
// emulated hidraw node: what the window shows when the processor is pulled out and plugged in.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "HidrawBed.h"
#include "LogCapture.h"
#include "QtWait.h"
#include "WindowsFixture.h"
#include "platform/Clock.h"
#include "ui/windows/MainWnd.h"

namespace {

using testsupport::HidrawBed;
using State = EqualizerManager::ConnectState;

class HidrawWindow : public SkinTest {
 protected:
  void SetUp() override {
    if (!bed.Unavailable().empty()) GTEST_SKIP() << "hidraw test bed unavailable: " << bed.Unavailable();
    SkinTest::SetUp();
  }
  void TearDown() override {
    w.reset();
    SkinTest::TearDown();
  }
  void Start() {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;  // the default device: hidapi and the udev monitor
    w = std::make_unique<CMainWnd>(o);
    ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    w->ShowWindow(true);
  }
  EqualizerManager& Eq() { return w->Controller(); }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& c : dialogs.shown) t.push_back(c.text);
    return t;
  }
  bool Settled() { return !Eq().ReadOutRunning() && QApplication::activeModalWidget() == nullptr; }

  HidrawBed bed;
  platform::ScopedClockScale fast{0.01};
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<CMainWnd> w;
};

TEST_F(HidrawWindow, PullingOutTellsTheUserAndPluggingInConnectsSilently) {
  bed.Add({});
  Start();
  WAIT_TRUE(Eq().State() == State::kConnected && Settled(), 10000);
  EXPECT_TRUE(dialogs.shown.empty()) << ::testing::PrintToString(Texts());

  bed.Unplug(0);
  WAIT_EQ(Texts(), std::vector<std::string>{"${device_plugout}"}, 5000);
  EXPECT_EQ(Eq().State(), State::kNotConnected);
  EXPECT_FALSE(Eq().Link().IsDeviceOpen());

  dialogs.shown.clear();
  bed.Replug(0);
  WAIT_TRUE(Eq().State() == State::kConnected && Settled(), 10000);
  EXPECT_TRUE(dialogs.shown.empty()) << ::testing::PrintToString(Texts());
  EXPECT_TRUE(Eq().Link().IsDeviceReachable());
}

// Another processor plugged in beside the one the tool works with is no reason to drop the
// working connection, nor to open the newcomer.
TEST_F(HidrawWindow, AnArrivalWhileConnectedKeepsTheConnection) {
  LogCapture log;
  auto first = bed.Add({});
  Start();
  WAIT_TRUE(Eq().State() == State::kConnected && Settled(), 10000);
  // A disconnection says goodbye to the processor: PC_Connect(0), MCU group, sub-command 0x1F.
  std::atomic<int> farewells{0};
  first->SetReportObserver([&](bool fromHost, const uint8_t* r, size_t n) {
    if (fromHost && n > 7 && r[4] == 0x03 && r[5] == 0x1F && r[7] == 0x00) ++farewells;
  });

  HidrawBed::Node second;
  second.number = 1;
  second.usbPort = "1-2";
  bed.Add(second);
  // The window has dealt with the arrival once the controller logged it (a wide line).
  const std::string plugin("D\0e\0v\0i\0c\0e\0P\0l\0u\0g\0i\0n\0", 24);
  WAIT_TRUE(log.Bytes().find(plugin) != std::string::npos, 5000);
  first->SetReportObserver(nullptr);
  EXPECT_EQ(farewells.load(), 0) << "the arrival disconnected the working processor";
  EXPECT_EQ(Eq().State(), State::kConnected);
  EXPECT_TRUE(Eq().Link().IsDeviceOpen());
  EXPECT_EQ(bed.Processor(1)->ExchangeCount(), 0u) << "the arrival opened the second processor";
}

TEST_F(HidrawWindow, ANodeThisUserMayNotOpenIsToldAtStart) {
  bed.Add({});
  bed.Deny(0);
  Start();
  WAIT_EQ(Texts(), std::vector<std::string>{"${device_no_permission}"}, 10000);
  EXPECT_EQ(Eq().State(), State::kNotConnected);
}

}  // namespace
