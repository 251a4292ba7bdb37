// The main window frame: its layout, the single-instance rule, languages and config.ini, the
// scale button, and the loading window driven by posted messages.
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <thread>

#include "WindowsFixture.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/WindowMessages.h"

class MainWndTest : public SkinTest {
 protected:
  std::unique_ptr<CMainWnd> Make(const std::string& device = "hid") {
    CMainWnd::Options o;
    o.device = device;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    auto w = std::make_unique<CMainWnd>(o);
    EXPECT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
    return w;
  }
  void WriteLan(const QString& value) {
    QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
    ini.setValue("config/lan", value);
  }
  QString ReadLan() {
    QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
    return ini.value("config/lan").toString();
  }
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
};

TEST_F(MainWndTest, LayoutHoldsEveryNamedControlWithItsIndex) {
  auto w = Make();
  for (const char* name : {"btnConnect",       "btn_option",       "btn_scene",
                           "btn_advance",      "btn_input_source", "slider_main_volume",
                           "edit_main_volume", "main_mute",        "equalizer",
                           "comb_ch_unit",     "hp_type",          "lp_type",
                           "hp_slop",          "lp_slop",          "hp_freq",
                           "lp_freq",          "btn_reset_eq",     "btn_bypass",
                           "btn_arg_eq",       "btn_reset_output", "btn_lock_output",
                           "btn_link_output",  "edt_dpi",          "btnDpi",
                           "minbtn",           "closebtn",         "channel_settings"}) {
    EXPECT_NE(w->FindControl(name), nullptr) << name;
  }
  auto expectIndexed = [&](const char* pattern, int from, int to, bool carriesIndex = true) {
    for (int i = from; i <= to; ++i) {
      const QString name = QString::asprintf(pattern, i);
      CControlUI* c = w->FindControl(name);
      ASSERT_NE(c, nullptr) << name.toStdString();
      if (carriesIndex) {
        EXPECT_EQ(c->GetUserDataInt(), i) << name.toStdString();
      }
    }
  };
  for (const char* band : {"eq_freq_%d", "eq_q_%d", "eq_gain_%d", "eq_slider_%d", "pt_enable_%d"}) {
    expectIndexed(band, 0, 30);
  }
  for (const char* ch : {"ch_show_%d", "ch_enable_%d", "ch_output_btn_%d", "slider_ch_volume_%d", "ch_volume_bg_%d",
                         "edit_ch_volume_%d", "ch_mute_%d", "ch_phase_%d", "edit_ch_delay_%d", "slider_ch_delay_%d",
                         "option_ch_in1_%d", "option_ch_in6_%d"}) {
    expectIndexed(ch, 0, 7);
  }
  expectIndexed("input_123_%d", 0, 7, false);
  expectIndexed("input_456_%d", 0, 7, false);
  expectIndexed("speaker_%d", 1, 24);
  auto* source = w->FindControl<CComboUI>("btn_input_source");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetCount(), 7);
  EXPECT_EQ(source->GetItemName(4), "source_low");
  EXPECT_EQ(w->windowTitle(), "KORV DSP Audio");
  EXPECT_EQ(w->GetInitSize(), QSize(1230, 650));
}

TEST_F(MainWndTest, SecondInstanceIsRefusedAndTheFirstRuns) {
  auto first = Make();
  EXPECT_FALSE(first->IsInstanceRefused());
  EXPECT_TRUE(dialogs.calls.empty());
  first->ShowWindow(true);

  auto second = Make();
  second->ShowWindow(true);
  EXPECT_TRUE(second->IsInstanceRefused());
  ASSERT_EQ(dialogs.calls.size(), 1u);
  EXPECT_EQ(dialogs.calls[0].title, "${tips}");
  EXPECT_EQ(dialogs.calls[0].text, "${mutex_tips}");
  QTRY_VERIFY_WITH_TIMEOUT(!second->isVisible(), 2000);
  EXPECT_TRUE(first->isVisible());

  // Once the first instance is gone the lock is free again.
  first.reset();
  second.reset();
  auto third = Make();
  EXPECT_FALSE(third->IsInstanceRefused());
}

TEST_F(MainWndTest, LanguageComesFromConfigIni) {
  const struct {
    const char* lan;  // nullptr: no file
    const char* current;
  } cases[] = {{nullptr, "en"}, {"0", "en"}, {"1", "cn_zh"}, {"7", "cn_zh"}, {"x", "en"}};
  for (const auto& c : cases) {
    QFile::remove(dir.filePath("config.ini"));
    if (c.lan != nullptr) WriteLan(c.lan);
    auto w = Make();
    EXPECT_EQ(LanguageManager::Instance().Current(), c.current) << (c.lan ? c.lan : "no file");
  }
}

TEST_F(MainWndTest, LanguageSwitchWritesLanAndReResolvesTexts) {
  auto w = Make();
  auto* connect = w->FindControl<CButtonUI>("btnConnect");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->text(), "Connect");
  w->SwitchLanguage();
  EXPECT_EQ(LanguageManager::Instance().Current(), "cn_zh");
  EXPECT_EQ(ReadLan(), "1");
  EXPECT_EQ(connect->text(), QString::fromUtf8("连接"));
  EXPECT_EQ(connect->GetText(), "${btn_disconnected}");
  w->SwitchLanguage();
  EXPECT_EQ(LanguageManager::Instance().Current(), "en");
  EXPECT_EQ(ReadLan(), "0");
  EXPECT_EQ(connect->text(), "Connect");
}

TEST_F(MainWndTest, LanguageItemOfTheOptionMenuSwitches) {
  auto w = Make();
  w->ShowWindow(true);
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  EXPECT_TRUE(w->GetMenu()->GetMenu()->isVisible());
  EXPECT_TRUE(w->GetMenu()->Choose("option_item_language"));
  QTRY_COMPARE_WITH_TIMEOUT(LanguageManager::Instance().Current(), QString("cn_zh"), 2000);
}

TEST_F(MainWndTest, ScaleButtonTakesTheTypedScale) {
  auto w = Make();
  auto* edit = w->FindControl<CEditUI>("edt_dpi");
  ASSERT_NE(edit, nullptr);
  edit->setText("144");
  ClickOn(*w, "btnDpi");
  EXPECT_EQ(w->GetZoom(), 150);
  EXPECT_EQ(w->size(), QSize(1845, 975));
  edit->setText(" 96 dpi");
  ClickOn(*w, "btnDpi");
  EXPECT_EQ(w->GetZoom(), 100);
  EXPECT_EQ(w->size(), QSize(1230, 650));
  for (const char* bad : {"0", "-20", "abc", ""}) {
    edit->setText(bad);
    EXPECT_FALSE(w->SetScaleFromEdit()) << bad;
    EXPECT_EQ(w->GetDPI(), 96);
    EXPECT_EQ(edit->text(), "96") << "a refused value is replaced by the scale in use";
  }
}

TEST_F(MainWndTest, LoadingWindowRunsUntilHideLoadingArrives) {
  auto w = Make();
  w->ShowWindow(true);
  bool loadingSeen = false;
  WhenModal([&](WindowImplBase& modal) {
    loadingSeen = modal.windowTitle() == "loadingwnd";
    std::thread([h = w->GetHWND()] { platform::PostMessage(h, WM_HIDE_LOADING, 0, 0); }).join();
  });
  ASSERT_TRUE(platform::PostMessage(w->GetHWND(), WM_SHOW_LOADING, 0, 0));
  QTRY_VERIFY_WITH_TIMEOUT(loadingSeen, 3000);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 3000);
  // A hide with no loading window shown does nothing.
  ASSERT_TRUE(platform::PostMessage(w->GetHWND(), WM_HIDE_LOADING, 0, 0));
  QTest::qWait(20);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWndTest, DeviceMessagesShowTheirTips) {
  auto w = Make();
  for (const auto& [id, text] :
       std::vector<std::pair<uint32_t, std::string>>{{WM_CONNECT_FAIL, "${device_connect_fail}"},
                                                     {WM_DEVICE_REBOOT, "${device_reboot}"},
                                                     {WM_DEVICE_ABNORMAL, "${device_status_unnormal}"}}) {
    dialogs.calls.clear();
    ASSERT_TRUE(platform::PostMessage(w->GetHWND(), id, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.calls.size(), size_t{1}, 2000);
    EXPECT_EQ(dialogs.calls[0].text, text);
  }
}

TEST_F(MainWndTest, ResponseAreaIsTheCurveControl) {
  auto w = Make();
  auto* eq = w->FindControl<UIEqualizer>("equalizer");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->GetClass(), "UIEqualizer");
  EXPECT_EQ(eq->accessibleName(), "Response curve");
  const QVector<QRgb> colours = eq->GetCurveColors();
  ASSERT_EQ(colours.size(), 8);
  EXPECT_EQ(colours[0], 0xFF4FC3F7u);
  // The controller hands the eight curves over as soon as it has bound the controls.
  EXPECT_EQ(eq->GetChannelCount(), 8);
  w->SwitchLanguage();
  EXPECT_EQ(eq->accessibleName(), "响应曲线");
}

TEST_F(MainWndTest, TheCurveControlGetsTheCurrentChannelsBandsAndTheShownChannels) {
  auto w = Make();
  auto* eq = w->FindControl<UIEqualizer>("equalizer");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->GetChannelCount(), 8);
  EXPECT_EQ(eq->GetCurrentChannel(), 0);
  EXPECT_EQ(eq->GetBandCount(), 31);
  // A channel's curve is shown only once its "ch_show" box is ticked.
  for (int ch = 0; ch < 8; ++ch) EXPECT_FALSE(eq->IsChannelShown(ch)) << ch;
}
