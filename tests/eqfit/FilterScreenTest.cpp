// The scene menu's filter items on the main window against the in-process virtual processor:
// the report window before anything changes, Apply and Cancel, and the commands sent.
#include <fstream>

#include "ControllerFixture.h"
#include "ui/kit/ListUI.h"
#include "ui/kit/MenuWnd.h"

namespace {

class FilterScreen : public ControllerTest {
 protected:
  std::string Write(const char* name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Chooses a scene-menu item; report gets what the report window showed, then answer is
  // clicked on it ("confirm_btn" or "cancel_btn").
  void Import(const std::string& path, const char* answer, QStringList* rows = nullptr, bool* applyShown = nullptr) {
    dialogs.files.push_back(path);
    auto answered = std::make_shared<bool>(false);
    WhenModal([=](WindowImplBase& modal) {
      *answered = true;
      if (auto* list = modal.FindControl<CListUI>(QStringLiteral("filter_report_list"))) {
        for (int i = 0; rows != nullptr && i < list->GetCount(); ++i) *rows << list->item(i)->text();
      }
      if (applyShown != nullptr) *applyShown = modal.FindControl(QStringLiteral("confirm_btn"))->IsVisible();
      ClickOn(modal, answer);
    });
    ClickOn(*w, "btn_scene");
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose("scene_item_import_filters"));
    // The menu's choice arrives as a posted message; the report window opens after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *answered && QApplication::activeModalWidget() == nullptr; }, 10000));
  }
  // Chooses a scene-menu item and waits until count dialogs more were shown.
  void ChooseAndWait(const char* item, size_t count) {
    const size_t before = dialogs.shown.size();
    ClickOn(*w, "btn_scene");
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose(item));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.shown.size() >= before + count; }, 10000));
  }
};

TEST_F(FilterScreen, ApplyChangesTheOutputAndSendsOnlyWhatChanged) {
  Start();
  Eq().SetCurChannelChange(2);
  const std::string path = Write("list.txt",
                                 "Preamp: -4 dB\nFilter 1: ON PK Fc 1000 Hz Gain -6 dB Q 2\n"
                                 "Filter 2: ON PK Fc 120 Hz Gain 3 dB BW Oct 1\nDelay: 2 ms\n");
  Clear();
  QStringList rows;
  Import(path, "confirm_btn", &rows);
  // The report listed the bands, the level and the ignored line.
  ASSERT_GE(rows.size(), 4);
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("band 1: 120 Hz, 3.0 dB"))) << rows[0].toStdString();
  EXPECT_TRUE(rows.last().contains(QStringLiteral("Delay: 2 ms"))) << rows.last().toStdString();

  const auto bands = tuning::BandsOf(Live(), 2);
  EXPECT_EQ(bands[0].freq, 120);
  EXPECT_EQ(bands[1].freq, 1000);
  EXPECT_FLOAT_EQ(bands[1].eqGain, -6.0f);
  EXPECT_FLOAT_EQ(Live().channels[2].gain, -4.0f);
  EXPECT_TRUE(Eq().PeqMode());
  // The band rows show it.
  EXPECT_EQ(Text("eq_freq_1"), "1000");
  EXPECT_EQ(Text("eq_gain_1"), "-6.0");
  // Two bands and the level; the other bands were flat before and are flat now.
  EXPECT_EQ(Sets(device::DSP_EQ_CH).size(), 2u);
  EXPECT_EQ(Sets(device::DSP_TRIM_CH).size(), 1u);
  const auto played = vp->State().live.outputs[2].eq[1];
  EXPECT_EQ(played.freq, 1000);
}

TEST_F(FilterScreen, CancelChangesNothing) {
  Start();
  const tuning::TuningProfile before = Live();
  const std::string path = Write("list.txt", "Filter 1: ON PK Fc 1000 Hz Gain -6 dB Q 2\n");
  Clear();
  Import(path, "cancel_btn");
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(Sets().empty());
}

TEST_F(FilterScreen, ARefusedFileOffersNoApply) {
  Start();
  const tuning::TuningProfile before = Live();
  const std::string path = Write("bandpass.txt", "Filter 1: ON BP Fc 1000 Hz Q 2\n");
  QStringList rows;
  bool applyShown = true;
  Import(path, "cancel_btn", &rows, &applyShown);
  EXPECT_FALSE(applyShown);
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("line 1: a band-pass (BP)"))) << rows[0].toStdString();
  EXPECT_EQ(Live(), before);
}

TEST_F(FilterScreen, AShelfIsPlayedByFreeBandsAndTheReportSaysHowClose) {
  Start();
  const std::string path =
      Write("shelf.txt", "Filter 1: ON PK Fc 1000 Hz Gain -6 dB Q 2\nFilter 2: ON LS Fc 100 Hz Gain 4 dB\n");
  QStringList rows;
  bool applyShown = false;
  Import(path, "confirm_btn", &rows, &applyShown);
  EXPECT_TRUE(applyShown);
  ASSERT_GE(rows.size(), 2);
  EXPECT_TRUE(rows[1].contains(QStringLiteral("approximated by"))) << rows[1].toStdString();
  EXPECT_TRUE(rows[1].contains(QStringLiteral("(2 Filter 2: ON LS"))) << rows[1].toStdString();
  const auto bands = tuning::BandsOf(Live(), 0);
  EXPECT_EQ(bands[0].freq, 1000);
  EXPECT_EQ(bands[1].enable, 1);
  EXPECT_LT(bands[1].freq, 1000);
  EXPECT_GT(bands[1].eqGain, 0.0f);
}

TEST_F(FilterScreen, UnreadableFileIsTold) {
  Start();
  dialogs.files.push_back(Write("bad.txt", "Filter 1: ON PK Fc x Hz Gain 1 dB Q 1\n"));
  ChooseAndWait("scene_item_import_filters", 2);
  EXPECT_EQ(dialogs.LastText(),
            "${filter_read_error} line 1: cannot read the frequency: Filter 1: ON PK Fc x Hz Gain 1 dB Q 1");
}

TEST_F(FilterScreen, ExportWritesTheCurrentOutput) {
  Start();
  Eq().SetCurChannelChange(1);
  auto bands = tuning::BandsOf(Live(), 1);
  bands[0] = {-3.0f, 2.0f, 250, 1};
  Live().channels[1].bypass = 0;
  const std::string path = dir.filePath(QStringLiteral("out")).toStdString();
  dialogs.files.push_back(path);
  ChooseAndWait("scene_item_export_filters", 2);
  EXPECT_EQ(dialogs.LastText(), "${filter_export_ok}");
  std::ifstream in(path + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Filter 1: ON PK Fc 250 Hz Gain -3.0 dB Q "), std::string::npos) << text.str();
}

}  // namespace
