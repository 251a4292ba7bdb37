// The main window frame: its layout, the single-instance rule, languages and config.ini, the
// scale button, and the loading window driven by posted messages.
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "LogCapture.h"
#include "QtWait.h"
#include "WindowsFixture.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/ComboUI.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/OptionUI.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/UpdateFwWnd.h"
#include "ui/windows/WindowMessages.h"

// Each test builds a real main window whose config.ini and instance lock live in a temporary
// folder and whose dialogs are recorded instead of shown. The tests then click, type or post
// messages, and read the result from the controls, the recorded dialogs, the ini file or the log.
// Windows made in one test share the folder, so they compete for one lock: an earlier window has
// to be destroyed before a later one can run. Effects that arrive through the event loop are
// waited for with a time limit.
class MainWndTest : public SkinTest {
 protected:
  // Builds a window with the options the tests share. Restarting on a display change is turned off
  // here, so the test of that restart fills in its own options. The checks are EXPECT because the
  // function returns a value.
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
  // The ini object writes to disk when it is destroyed at the end of the function, so the file is
  // complete before a window is made.
  void WriteLan(const QString& value) {
    QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
    ini.setValue("config/lan", value);
  }
  // Gives an empty string when the file or the key does not exist.
  QString ReadLan() {
    QSettings ini(dir.filePath("config.ini"), QSettings::IniFormat);
    return ini.value("config/lan").toString();
  }
  // Removed with its contents when the fixture is destroyed. The windows are locals of the test
  // bodies, so they are gone by then and no longer use the folder.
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
  // Checks a numbered family of controls, both ends of the range included. The number in the name
  // must also be the control's user data unless carriesIndex is false. A failed ASSERT leaves just
  // this lambda, so the other families are still checked.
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
    // 0 to 30 makes the 31 bands of the equalizer.
    expectIndexed(band, 0, 30);
  }
  for (const char* ch : {"ch_show_%d", "ch_enable_%d", "ch_output_btn_%d", "slider_ch_volume_%d", "ch_volume_bg_%d",
                         "edit_ch_volume_%d", "ch_mute_%d", "ch_phase_%d", "edit_ch_delay_%d", "slider_ch_delay_%d",
                         "option_ch_in1_%d", "option_ch_in6_%d"}) {
    expectIndexed(ch, 0, 7);
  }
  // These input groups are checked for presence alone, hence the false.
  expectIndexed("input_123_%d", 0, 7, false);
  expectIndexed("input_456_%d", 0, 7, false);
  // Speaker positions count from 1, unlike the bands and channels, which count from 0.
  expectIndexed("speaker_%d", 1, 24);
  auto* source = w->FindControl<CComboUI>("btn_input_source");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetCount(), 7);
  EXPECT_EQ(source->GetItemName(4), "source_low");
  // The title says "offline" after the name while no processor is connected.
  EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("KORV DSP Audio"))) << w->windowTitle().toStdString();
  EXPECT_EQ(w->GetInitSize(), QSize(1230, 650));
}

TEST_F(MainWndTest, SecondInstanceIsRefusedAndTheFirstRuns) {
  auto first = Make();
  EXPECT_FALSE(first->IsInstanceRefused());
  EXPECT_TRUE(dialogs.shown.empty());
  first->ShowWindow(true);

  auto second = Make();
  // The refusal is checked after the window has been shown, and the window then hides itself
  // through the event loop, which is why its visibility is waited for below.
  second->ShowWindow(true);
  EXPECT_TRUE(second->IsInstanceRefused());
  // ASSERT, because the next lines index the first entry.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "${tips}");
  EXPECT_EQ(dialogs.shown[0].text, "${mutex_tips}");
  WAIT_TRUE(!second->isVisible(), 2000);
  EXPECT_TRUE(first->isVisible());

  // Once the first instance is gone the lock is free again.
  first.reset();
  // The refused window goes too, so that the third starts with no other instance alive.
  second.reset();
  auto third = Make();
  EXPECT_FALSE(third->IsInstanceRefused());
}

TEST_F(MainWndTest, LanguageComesFromConfigIni) {
  // The leading number decides: 0 gives English, and 1, 2 and 7 give Chinese. "1x" reads as 1,
  // "0x" as 0 and " 2" as 2 once the space is skipped, while "x" has no digits and counts as 0.
  const struct {
    const char* lan;  // nullptr: no file
    const char* current;
  } cases[] = {{nullptr, "en"}, {"0", "en"},     {"1", "cn_zh"}, {"7", "cn_zh"},
               {"x", "en"},     {"1x", "cn_zh"}, {"0x", "en"},   {" 2", "cn_zh"}};  // leading digits count
  for (const auto& c : cases) {
    // Removes the file left by the previous case, so that the nullptr case really starts without
    // one.
    QFile::remove(dir.filePath("config.ini"));
    if (c.lan != nullptr) WriteLan(c.lan);
    // Declared inside the loop, so each window is destroyed and its lock released before the next
    // case makes another.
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
  // The control keeps the key beside the resolved text. A switch looks the key up again, which
  // would be impossible if the shown text had replaced it.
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
  // Waited for, so the test holds even if the menu's choice takes effect on a later turn of the
  // event loop.
  WAIT_EQ(LanguageManager::Instance().Current(), QString("cn_zh"), 2000);
}

// The scale tests run on a screen of a known size (the offscreen platform's screen is set by the
// test's entry in CMakeLists.txt); elsewhere they are not listed.
class MainWndOnLargeScreenTest : public MainWndTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a different screen gives one
  // clear message instead of a row of wrong sizes.
  void SetUp() override {
    MainWndTest::SetUp();
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1920, 1080));
  }
};
class MainWndOnSmallScreenTest : public MainWndTest {
 protected:
  // The messages expected below name 125 dpi as the largest scale, which holds for this screen
  // size alone.
  void SetUp() override {
    MainWndTest::SetUp();
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1600, 900));
  }
};

TEST_F(MainWndOnLargeScreenTest, ScaleButtonSizesTheWindowFromItsLayoutAtEveryZoom) {
  auto w = Make();
  auto* edit = w->FindControl<CEditUI>("edt_dpi");
  ASSERT_NE(edit, nullptr);
  // Goes through the button, as a user would; the refused values further down call
  // SetScaleFromEdit() directly to see its result.
  auto type = [&](const char* text) {
    edit->setText(text);
    ClickOn(*w, "btnDpi");
  };
  // The sizes do not drift whatever the order: each is the 100 % size times the zoom.
  const struct {
    const char* typed;
    // The zoom is dpi / 96 in whole percent. 144 gives 150, so 1230 x 650 becomes 1845 x 975. 77
    // gives 80.2, cut to 80, so the size is 984 x 520.
    int zoom;
    QSize size;
  } steps[] = {{"144", 150, {1845, 975}}, {" 96 dpi", 100, {1230, 650}}, {"77", 80, {984, 520}},
               {"96", 100, {1230, 650}},  {"144", 150, {1845, 975}},     {"96", 100, {1230, 650}}};
  for (const auto& s : steps) {
    type(s.typed);
    EXPECT_EQ(w->GetZoom(), s.zoom) << s.typed;
    EXPECT_EQ(w->size(), s.size) << s.typed;
  }
  // 47 and 481 lie just outside the accepted range of 48 to 480. 42949673 times 100 is 4294967300,
  // which would wrap to 4 in 32 bits, and 99999999999 does not fit in 32 bits at all.
  for (const char* bad : {"0", "-20", "abc", "", "47", "481", "42949673", "99999999999"}) {
    edit->setText(bad);
    EXPECT_FALSE(w->SetScaleFromEdit()) << bad;
    EXPECT_EQ(w->GetDPI(), 96) << bad;
    EXPECT_EQ(w->size(), QSize(1230, 650)) << bad;
    EXPECT_EQ(edit->text(), "96") << "a refused value is replaced by the scale in use";
  }
  // The lowest accepted value, one above the refused 47.
  edit->setText("48");
  EXPECT_TRUE(w->SetScaleFromEdit());
  EXPECT_EQ(w->GetDPI(), 48);
  // 480 is in range, but its window (3690 x 1950) would not fit this screen.
  edit->setText("480");
  EXPECT_FALSE(w->SetScaleFromEdit());
  EXPECT_EQ(w->GetDPI(), 48);
}

TEST_F(MainWndOnLargeScreenTest, ScaleGoneDownAndBackLooksLikeAFreshStartAtThatScale) {
  // Makes a new window, applies the scales in turn and returns its picture. The window is
  // destroyed on return, which frees the lock for the next shot.
  auto shot = [&](const std::vector<int>& dpis) {
    auto w = Make();
    w->ShowWindow(true);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    for (const int dpi : dpis) {  // typed into the scale field, as the user does
      w->FindControl<CEditUI>("edt_dpi")->setText(QString::number(dpi));
      EXPECT_TRUE(w->SetScaleFromEdit()) << dpi;
    }
    // Layouts settle over several turns (a box sized to its items asks its row again).
    for (int i = 0; i < 5; ++i) {
      // Posted layout requests are delivered first, then the remaining events are handled; a
      // single round could catch a layout half done.
      QApplication::sendPostedEvents();
      QApplication::processEvents();
    }
    QImage image = w->grab().toImage();
    // With the variable set, the pictures are kept for looking at. The name carries the number of
    // scales applied, so the two shots become scale-1.png and scale-3.png and do not overwrite
    // each other.
    if (qEnvironmentVariableIsSet("TAVRIN_SCALE_SHOTS")) {
      image.save(qEnvironmentVariable("TAVRIN_SCALE_SHOTS") + QStringLiteral("/scale-%1.png").arg(dpis.size()));
    }
    return image;
  };
  // The flash time belongs to the whole application, so it is saved here and put back after the
  // shots.
  const int flash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);  // a steady caret: a blinking one differs from shot to shot
  const QImage fresh = shot({144});
  const QImage back = shot({144, 96, 144});
  // The sizes are checked separately, so a failure tells a wrong window size from wrong pixels.
  EXPECT_EQ(fresh.size(), QSize(1845, 975));
  EXPECT_EQ(back.size(), fresh.size());
  QApplication::setCursorFlashTime(flash);
  EXPECT_TRUE(back == fresh) << "the same pixels";
}

// 1600 x 900: at 144 dpi the window would be 1845 x 975, its scale field off the screen.
TEST_F(MainWndOnSmallScreenTest, ScaleThatDoesNotFitIsRefusedNamingTheLargestThatFits) {
  auto w = Make();
  EXPECT_EQ(w->GetDPI(), 96) << "the start-up scale fits";
  auto* edit = w->FindControl<CEditUI>("edt_dpi");
  ASSERT_NE(edit, nullptr);
  // The limit follows from the whole percent: 125 / 96 is 130 %, giving a width of 1599, which
  // fits in 1600, while 126 / 96 is 131 %, giving about 1611. With 125 already in use there is no
  // larger scale to suggest, so the refusal of 130 is worded differently. Each step starts from
  // the scale the previous one left, so the order of the rows matters.
  const struct {
    const char* typed;
    bool taken;
    int dpi;
    const char* told;  // what the refusal says, empty when nothing is said
  } steps[] = {
      {"144", false, 96, "At 144 dpi the window would not fit on this screen. The largest scale that fits is 125 dpi."},
      {"126", false, 96, "At 126 dpi the window would not fit on this screen. The largest scale that fits is 125 dpi."},
      {"125", true, 125, ""},
      {"130", false, 125, "At 130 dpi the window would not fit on this screen; the scale stays at 125 dpi."},
      {"77", true, 77, ""},  // smaller is always let through
      {"96", true, 96, ""},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.typed);
    // Cleared for each step, so the count below concerns this step alone.
    dialogs.shown.clear();
    edit->setText(s.typed);
    ClickOn(*w, "btnDpi");
    EXPECT_EQ(w->GetDPI(), s.dpi);
    // After a refusal the field must fall back to the scale in use and not keep what was typed.
    EXPECT_EQ(edit->text(), QString::number(s.dpi));
    EXPECT_EQ(w->size(), w->SizeAtDpi(s.dpi));
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_TRUE(w->width() <= screen.width() && w->height() <= screen.height());
    if (s.taken) {
      EXPECT_TRUE(dialogs.shown.empty());
    } else {
      // The count must hold before the first entry is read.
      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].text, s.told);
    }
  }
}

TEST_F(MainWndTest, CrossoverBoxesShowTheirLongestItemInBothLanguages) {
  auto w = Make();
  w->ShowWindow(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // The first pass runs in English. The switch at the end of the body makes the second pass
  // Chinese, and the last switch returns to English.
  for (int language = 0; language < 2; ++language) {
    // Lets the layouts take up the texts of the new language before the widths are read.
    QApplication::processEvents();
    for (const char* name : {"hp_type", "hp_slop", "lp_type", "lp_slop"}) {
      auto* combo = w->FindControl<CComboUI>(name);
      ASSERT_NE(combo, nullptr) << name;
      // The size hint is what the box needs for its longest item ("Linkwitz-Riley", "24 dB/oct").
      EXPECT_GE(combo->width(), combo->sizeHint().width()) << name << " in language " << language;
    }
    w->SwitchLanguage();
  }
}

TEST_F(MainWndTest, LoadingWindowRunsUntilHideLoadingArrives) {
  auto w = Make();
  w->ShowWindow(true);
  bool loadingSeen = false;
  // Set up before the message is posted, because the loading window is modal and the test gets its
  // turn again through this callback.
  WhenModal([&](WindowImplBase& modal) {
    loadingSeen = modal.windowTitle() == "loadingwnd";
    // The hide message comes from another thread, which shows that posting works from outside the
    // window's own thread. The handle is copied and the thread joined, so it cannot outlive the
    // window.
    std::thread([h = w->GetHWND()] { platform::PostMessage(h, WM_HIDE_LOADING, 0, 0); }).join();
  });
  ASSERT_TRUE(platform::PostMessage(w->GetHWND(), WM_SHOW_LOADING, 0, 0));
  WAIT_TRUE(loadingSeen, 3000);
  WAIT_TRUE(QApplication::activeModalWidget() == nullptr, 3000);
  // A hide with no loading window shown does nothing.
  ASSERT_TRUE(platform::PostMessage(w->GetHWND(), WM_HIDE_LOADING, 0, 0));
  // Gives the posted message time to be handled; without the wait the next check could run before
  // it.
  QTest::qWait(20);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWndTest, DeviceMessagesShowTheirTips) {
  auto w = Make();
  for (const auto& [id, text] :
       std::vector<std::pair<uint32_t, std::string>>{{WM_CONNECT_FAIL, "${device_connect_fail}"},
                                                     {WM_DEVICE_REBOOT, "${device_reboot}"},
                                                     {WM_DEVICE_ABNORMAL, "${device_status_unnormal}"}}) {
    // The recorded dialogs of the previous message would otherwise be counted again.
    dialogs.shown.clear();
    // An abnormal processor is mended by an update: its window follows the message.
    bool updateWindow = false;
    if (id == WM_DEVICE_ABNORMAL) {
      // The update window is modal and has to be closed for the test to go on, so the callback
      // must be in place before the message is posted. It records the type first and closes
      // afterwards.
      WhenModal([&](WindowImplBase& m) {
        updateWindow = qobject_cast<CUpdateFwWnd*>(&m) != nullptr;
        m.Close(0);
      });
    }
    ASSERT_TRUE(platform::PostMessage(w->GetHWND(), id, 0, 0));
    WAIT_EQ(dialogs.shown.size(), size_t{1}, 2000);
    EXPECT_EQ(dialogs.shown[0].text, text);
    // The tip can be recorded before the update window appears, so the window gets its own wait.
    if (id == WM_DEVICE_ABNORMAL) WAIT_TRUE(updateWindow, 2000);
  }
}

TEST_F(MainWndTest, NothingIsRaisedWhileTheLayoutsLoad) {
  // Started before the window is made, since what is raised while the layouts load is exactly what
  // must be caught.
  LogCapture log;
  auto w = Make();
  // Flushes all output streams, so that the log file holds everything before it is read back.
  std::fflush(nullptr);
  std::ifstream in(log.Path(), std::ios::binary);  // narrow lines are stored as their bytes
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Log lines of raised notifications carry this word, as the channel selector test shows with
  // "Notify click". The message is cut to 400 characters to stay readable.
  EXPECT_EQ(text.find("Notify "), std::string::npos) << text.substr(0, 400);
}

TEST_F(MainWndTest, ChannelSelectorsAreNotAnExclusiveGroup) {
  auto w = Make();
  w->ShowWindow(true);
  auto* first = w->FindControl<COptionUI>("ch_enable_0");
  auto* fourth = w->FindControl<COptionUI>("ch_enable_3");
  ASSERT_TRUE(first && fourth);
  EXPECT_TRUE(first->IsSelected());
  // Started once the window is up, so only the selection and the click below are recorded.
  LogCapture log;
  fourth->Selected(true, false);  // the current channel's link partner
  // In an exclusive group, selecting the fourth would have cleared the first.
  EXPECT_TRUE(first->IsSelected());
  EXPECT_TRUE(fourth->IsSelected());
  ClickOn(*w, "ch_enable_3");
  EXPECT_TRUE(fourth->IsSelected()) << "the click asks the controller; the state is its to set";
  std::fflush(nullptr);
  std::ifstream in(log.Path(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("Notify selectchanged"), std::string::npos) << text;
  // Finding the click shows that the log really records notifications, which gives the absent
  // selectchanged its weight.
  EXPECT_NE(text.find("Notify click"), std::string::npos) << text;
}

TEST_F(MainWndTest, SourceComboSkipsTheSourcesTheToolDoesNotOffer) {
  auto w = Make();
  auto* source = w->FindControl<CComboUI>("btn_input_source");
  ASSERT_NE(source, nullptr);
  // Hides two sources, so that stepping has something to skip.
  source->SetItemVisible(source->FindItem("source_aux"), false);
  source->SetItemVisible(source->FindItem("source_dmp"), false);
  source->SelectItem(source->FindItem("source_low"));
  source->setFocus();
  QTest::keyClick(source, Qt::Key_Down);
  // The Down key must land on a source that is still offered.
  EXPECT_EQ(source->GetItemName(source->GetCurSel()), "source_hi");
  QWheelEvent wheel(QPointF(5, 5), source->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(source, &wheel);
  // The wheel notch has no visible source left to move to, so the selection stays.
  EXPECT_EQ(source->GetItemName(source->GetCurSel()), "source_hi") << "source_dmp is hidden";
}

TEST_F(MainWndTest, ControlsCarryAccessibleNamesInTheCurrentLanguage) {
  auto w = Make();
  // The spoken names count from 1 where the control names count from 0: ch_output_btn_2 is "Output
  // 3 speaker" and eq_q_30 is "Band 31 Q". The speaker positions already start at 1, so speaker_24
  // keeps its number.
  const struct {
    const char* control;
    const char* english;
  } cases[] = {
      {"btnConnect", "Connect"},
      {"btn_input_source", "Input source"},
      {"slider_main_volume", "Master volume"},
      {"main_mute", "Master mute"},
      {"ch_output_btn_2", "Output 3 speaker"},
      {"ch_enable_0", "Output 1 select"},
      {"ch_show_7", "Output 8 curve"},
      {"edit_ch_volume_3", "Output 4 level"},
      {"slider_ch_volume_3", "Output 4 level slider"},
      {"ch_mute_1", "Output 2 mute"},
      {"ch_phase_1", "Output 2 phase"},
      {"edit_ch_delay_5", "Output 6 delay"},
      {"option_ch_in5_2", "Output 3 input 5"},
      {"pt_enable_4", "Band 5 on"},
      {"eq_freq_0", "Band 1 frequency"},
      {"eq_q_30", "Band 31 Q"},
      {"eq_gain_4", "Band 5 gain"},
      {"eq_slider_4", "Band 5 gain slider"},
      {"hp_type", "High-pass type"},
      {"hp_slop", "High-pass slope"},
      {"hp_freq", "High-pass frequency"},
      {"lp_type", "Low-pass type"},
      {"lp_slop", "Low-pass slope"},
      {"lp_freq", "Low-pass frequency"},
      {"speaker_24", "Speaker position 24"},
      {"comb_ch_unit", "Delay unit"},
      {"btn_lock_output", "Lock"},
      {"btn_link_output", "Link L/R"},
      {"btn_reset_output", "Reset outputs"},
      {"btn_bypass", "Bypass EQ"},
      {"btn_reset_eq", "Reset EQ"},
      {"btn_arg_eq", "PEQ"},
      {"btn_scene", "Scenes"},
      {"btn_option", "Settings"},
      {"equalizer", "Response curve"},
      {"closebtn", "Close"},
  };
  for (const auto& c : cases) {
    CControlUI* control = w->FindControl(c.control);
    ASSERT_NE(control, nullptr) << c.control;
    EXPECT_EQ(control->GetWidget()->accessibleName(), c.english) << c.control;
  }
  // Every control a user can operate says what it is.
  QStringList unnamed;
  // The table above checks exact names for a selection; this sweep finds operable controls that
  // have no name at all, including ones added later.
  for (QWidget* widget : w->findChildren<QWidget*>()) {
    CControlUI* c = CControlUI::FromWidget(widget);
    // Buttons, line edits, sliders and combo boxes count as operable, by their Qt base classes.
    const bool operable = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                          qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QComboBox*>(widget);
    // Widgets that do not belong to a kit control are passed over.
    if (c == nullptr || !operable) continue;
    // Either an accessible name or a text of its own is enough for a control.
    if (widget->accessibleName().isEmpty() && c->GetText().isEmpty())
      unnamed << c->GetName() + "(" + widget->metaObject()->className() + ")";
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(' ').toStdString();
  EXPECT_EQ(w->accessibleName(), "KORV DSP Audio");

  // The accessible names must follow a language switch as the visible texts do.
  w->SwitchLanguage();
  EXPECT_EQ(w->FindControl("eq_gain_4")->GetWidget()->accessibleName(), QString::fromUtf8("频段 5 增益"));
  EXPECT_EQ(w->FindControl("hp_freq")->GetWidget()->accessibleName(), QString::fromUtf8("高通频率"));
}

TEST_F(MainWndTest, MenusAreReachableThroughAccessibility) {
  auto w = Make();
  w->ShowWindow(true);
  ClickOn(*w, "btn_option");
  ASSERT_NE(w->GetMenu(), nullptr);
  QMenu* menu = w->GetMenu()->GetMenu();
  WAIT_TRUE(menu->isVisible(), 2000);
  EXPECT_EQ(menu->accessibleName(), "Settings");
  // Asks for the interface a screen reader would use, so the test sees the menu as such a program
  // does.
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(acc, nullptr);
  QStringList items;
  for (int i = 0; i < acc->childCount(); ++i) items << acc->child(i)->text(QAccessible::Name);
  // The list comparison fixes both the texts and their order. The language item carries the name
  // of the language it switches to, so it reads Chinese in an English menu.
  EXPECT_EQ(items, (QStringList{"Firmware update...", "Time alignment...", "Factory default", QString::fromUtf8("中文"),
                                "About..."}));
  w->GetMenu()->Close();
}

TEST_F(MainWndTest, DisabledTextsCanStillBeRead) {
  auto w = Make();
  w->ShowWindow(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // Relative luminance and contrast as the accessibility guidelines define them.
  auto luminance = [](QColor c) {
    // Undoes the sRGB curve, because luminance is a weighted sum of linear light.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  // The background is the commonest colour inside the frame; the text the one furthest from it.
  auto contrast = [&](QWidget* widget) {
    const QImage img = widget->grab().toImage();
    QHash<QRgb, int> counts;
    // Leaves out three pixels on each side, so that the border colour is not taken for text or
    // background.
    for (int y = 3; y < img.height() - 3; ++y)
      for (int x = 3; x < img.width() - 3; ++x) ++counts[img.pixel(x, y)];
    // Zero stands for no colour yet. Unless it occurs in the picture its count is 0, so the first
    // colour met replaces it.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > counts.value(background)) background = it.key();
    const double lb = luminance(QColor(background));
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
      const double lt = luminance(QColor(it.key()));
      // The lighter of the two goes on top, so the ratio is at least 1 for light text on dark and
      // for dark on light. Black on white gives 1.05 / 0.05 = 21, and a picture of one colour
      // gives 1.
      best = std::max(best, (std::max(lt, lb) + 0.05) / (std::min(lt, lb) + 0.05));
    }
    return best;
  };
  const char* controls[] = {"eq_q_3", "eq_freq_3", "ch_output_btn_1", "btn_reset_output", "btnConnect", "hp_type"};
  for (const char* name : controls) {
    CControlUI* c = w->FindControl(name);
    ASSERT_NE(c, nullptr) << name;
    c->SetEnabled(false);
    // Lets the disabled state take effect before the picture is taken.
    QApplication::processEvents();
    // 4.5 to 1 is the guidelines' minimum for text of normal size.
    EXPECT_GE(contrast(c->GetWidget()), 4.5) << name;
  }
}

TEST_F(MainWndTest, DisplayChangeReleasesTheLockBeforeTheNewInstanceStarts) {
  // Built by hand instead of with Make(), which turns the restart off. The startProcess hook
  // stands in for launching the program.
  CMainWnd::Options o;
  o.configDir = dir.path();
  o.lockDir = dir.path();
  o.dialogs = &dialogs;
  o.quitOnClose = false;
  bool started = false;
  bool lockFreeAtStart = false;
  o.startProcess = [&](const QString& program, const QStringList&) {
    started = !program.isEmpty();
    // Tries the same lock file from inside the hook, the one moment at which the order of release
    // and start can be seen. A wait of 0 makes tryLock() answer at once, and the probe gives the
    // lock up again when the hook returns.
    QLockFile probe(QDir(dir.path()).filePath(CMainWnd::InstanceLockName()));
    lockFreeAtStart = probe.tryLock(0);
    return true;
  };
  auto w = std::make_unique<CMainWnd>(o);
  ASSERT_TRUE(w->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight));
  w->ShowWindow(true);
  w->OnDisplayChange();
  w->OnDisplayChange();  // a burst of changes restarts once
  // The restart may come on a later turn of the event loop, so the result is waited for before the
  // other checks.
  WAIT_TRUE(started, 2000);
  EXPECT_TRUE(lockFreeAtStart);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWndTest, ResponseAreaIsTheCurveControl) {
  auto w = Make();
  auto* eq = w->FindControl<UIEqualizer>("equalizer");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->GetClass(), "UIEqualizer");
  EXPECT_EQ(eq->accessibleName(), "Response curve");
  // One colour for each of the eight channels. The first is compared in full, with the top byte
  // 0xFF for opaque.
  const QVector<QRgb> colours = eq->GetCurveColors();
  ASSERT_EQ(colours.size(), 8);
  EXPECT_EQ(colours[0], 0xFF4FC3F7u);
  // The controller hands the eight curves over as soon as it has bound the controls.
  EXPECT_EQ(eq->GetChannelCount(), 8);
  // The name is drawn again from the language file after a switch, for this custom control as for
  // the standard ones.
  w->SwitchLanguage();
  EXPECT_EQ(eq->accessibleName(), "响应曲线");
}

TEST_F(MainWndTest, TheCurveControlGetsTheCurrentChannelsBandsAndTheShownChannels) {
  auto w = Make();
  auto* eq = w->FindControl<UIEqualizer>("equalizer");
  ASSERT_NE(eq, nullptr);
  // The test sets nothing itself; the values checked here come from what the window does while it
  // is created.
  EXPECT_EQ(eq->GetChannelCount(), 8);
  EXPECT_EQ(eq->GetCurrentChannel(), 0);
  // The same 31 bands as the eq_freq_0 to eq_freq_30 fields of the layout.
  EXPECT_EQ(eq->GetBandCount(), 31);
  // A channel's curve is shown only once its "ch_show" box is ticked.
  for (int ch = 0; ch < 8; ++ch) EXPECT_FALSE(eq->IsChannelShown(ch)) << ch;
}
