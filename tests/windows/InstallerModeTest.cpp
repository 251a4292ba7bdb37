// Installer mode: config.ini or the command line shows the advanced button and its menu, whose
// items open the tools over the main window.
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "QtWait.h"
#include "WindowsFixture.h"
#include "app/SimHotPlugMonitor.h"
#include "platform/Clock.h"
#include "sim/VirtualProcessor.h"
#include "ui/kit/MenuWnd.h"
#include "ui/windows/AutoCalWnd.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/ToolWindows.h"

namespace {

class InstallerModeTest : public SkinTest {
 protected:
  // Builds a main window with its settings and lock in the temporary directory and a new virtual
  // processor behind its backend. It does not connect by itself, so a test that needs the
  // processor calls ConnectDevice.
  std::unique_ptr<CMainWnd> Make(bool advancedOption) {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    o.connectAtStart = false;
    o.device = "sim";
    o.backend = [] { return MakeSimBackend(std::make_shared<sim::VirtualProcessor>()); };
    o.advanced = advancedOption;
    auto w = std::make_unique<CMainWnd>(o);
    EXPECT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    w->ShowWindow(true);
    return w;
  }
  // The settings object writes its changes out when it is destroyed on return, so the file must be
  // written before Make builds the window that reads it.
  void WriteAdvanced(const char* value) {
    QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
    if (value == nullptr) {
      // The rows share one directory, so a row without the key has to remove what an earlier row
      // left there.
      ini.remove("config/advanced");
    } else {
      ini.setValue("config/advanced", value);
    }
  }
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
};

}  // namespace

TEST_F(InstallerModeTest, ConfigOrCommandLineShowsTheAdvancedButtonAndItsItems) {
  // Either source is enough: the option wins over "0" in the file, and of the file values tried
  // only "1" switches the mode on; "yes" does not.
  const struct {
    const char* ini;  // null: no key
    bool option;
    bool installer;
  } cases[] = {
      {nullptr, false, false}, {"0", false, false},   {"1", false, true},
      {"0", true, true},       {nullptr, true, true}, {"yes", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ini ? c.ini : "none") + (c.option ? " --advanced" : ""));
    WriteAdvanced(c.ini);
    auto w = Make(c.option);
    EXPECT_EQ(w->IsInstallerMode(), c.installer);
    CControlUI* advance = w->FindControl("btn_advance");
    ASSERT_NE(advance, nullptr);
    EXPECT_EQ(advance->IsVisible(), c.installer);
    if (c.installer) {
      ClickOn(*w, "btn_advance");
      ASSERT_NE(w->GetMenu(), nullptr);
      for (const char* item : EqualizerManager::kAdvanceItems) {
        EXPECT_TRUE(w->GetMenu()->IsItemVisible(item)) << item;
        EXPECT_TRUE(w->GetMenu()->IsItemEnabled(item)) << item;
      }
    } else {
      EXPECT_FALSE(w->OpenTool("advance_item_poweroff_delay")) << "no tool outside installer mode";
    }
    w.reset();
  }
}

TEST_F(InstallerModeTest, AdvancedItemsOpenTheirWindowsOverTheMainWindow) {
  auto w = Make(true);
  const struct {
    const char* item;
    const char* window;
  } cases[] = {
      {"advance_item_noise_threshold", "NoiseThresholdWnd"},
      {"advance_item_poweroff_delay", "PowerOffDelayWnd"},
      {"advance_item_ktv", "KtvWnd"},
      {"advance_item_mixer", "MixerWnd"},
      {"advance_item_autocal", "AutoCalWnd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QString seen;
    // The hook is set before the click because the tool runs as a modal window. It notes the title
    // and closes the window, without which the modal loop would go on.
    WhenModal([&](WindowImplBase& modal) {
      seen = modal.windowTitle();
      EXPECT_EQ(modal.parentWidget(), w.get());
      modal.Close(0);
    });
    ClickOn(*w, "btn_advance");
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose(c.item));
    // The window may open only after Choose has returned, so the title is waited for; it also has
    // to arrive while the captured string still exists.
    WAIT_EQ(seen, QString(c.window), 3000);
    // The previous tool must be gone before the next row sets its hook, or that hook could meet
    // the wrong window.
    WAIT_TRUE(QApplication::activeModalWidget() == nullptr, 3000);
  }
}

TEST_F(InstallerModeTest, DisconnectClosesTheMixer) {
  auto w = Make(true);
  // Starts as false, so the test also fails if the hook is not run.
  bool closedByDisconnect = false;
  WhenModal([&](WindowImplBase& modal) {
    ASSERT_EQ(modal.windowTitle(), "MixerWnd");
    w->Controller().DisconnectDevice();
    // Read directly after the disconnect with no event processing between, so the mixer has to be
    // closed within DisconnectDevice itself.
    closedByDisconnect = !modal.isVisible();
  });
  EXPECT_TRUE(w->OpenTool("advance_item_mixer"));
  EXPECT_TRUE(closedByDisconnect);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A calibration applied on the processor changes its settings behind the tool's back: the main
// window reads them again, so that the model and the screen hold the calibrated bands.
TEST_F(InstallerModeTest, AppliedCalibrationIsReadBackIntoTheModel) {
  // Declared before the window so that the shortened clock waits last until the window has been
  // destroyed.
  platform::ScopedClockScale fast(0.01);
  auto w = Make(true);
  EqualizerManager& eq = w->Controller();
  eq.ConnectDevice(false);
  // Being connected is not enough: the read-out that follows must finish too, or the band saved
  // below might not be the processor's.
  WAIT_TRUE(eq.State() == EqualizerManager::ConnectState::kConnected && !eq.ReadOutRunning(), 10000);
  // A modal window still open from connecting could otherwise be taken for the calibration window
  // by the hook below.
  WAIT_TRUE(QApplication::activeModalWidget() == nullptr, 3000);
  const tuning::EqBand before = tuning::BandsOf(eq.Model().live, 0)[10];
  // If the band already stood at 16 kHz, the wait at the end would succeed without anything having
  // been read back.
  ASSERT_NE(before.freq, 16000);
  WhenModal([&](WindowImplBase& modal) {
    auto* cal = dynamic_cast<CAutoCalWnd*>(&modal);
    ASSERT_NE(cal, nullptr);
    ClickOn(*cal, "start_auto_cal");
    WAIT_TRUE(!cal->IsRunning() && cal->HasResults(), 20000);
    // Applying first settles the result, so closing raises no question and the main window finds
    // the calibration applied.
    ClickOn(*cal, "irc_save_data");
    ClickOn(*cal, "closebtn");
  });
  EXPECT_TRUE(w->OpenTool("advance_item_autocal"));
  // Output 1's band 11 as the processor's calibration left it: 16 kHz, Q 1.41.
  WAIT_EQ(tuning::BandsOf(eq.Model().live, 0)[10].freq, 16000, 10000);
  // The frequency may arrive while the read-out is still going on, so its end is awaited before
  // the remaining values are checked.
  WAIT_TRUE(!eq.ReadOutRunning() && QApplication::activeModalWidget() == nullptr, 10000);
  EXPECT_NEAR(tuning::BandsOf(eq.Model().live, 0)[10].eqFactor, 1.41f, 1e-4f);
  EXPECT_EQ(eq.State(), EqualizerManager::ConnectState::kConnected);
  // Later edits travel through the command queue, so it must be enabled again once calibration and
  // read-out are over.
  EXPECT_TRUE(eq.Link().IsCmdQueueEnabled());
}
