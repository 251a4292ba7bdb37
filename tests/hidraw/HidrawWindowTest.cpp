// The desktop tool on its default device (hidapi, udev hot-plug) against a processor behind an
// emulated hidraw node: what the window shows when the processor is pulled out and plugged in.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "HidrawBed.h"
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

}  // namespace
