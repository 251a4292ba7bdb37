// The time alignment window against the virtual processor, and the comparison with a file.
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "ToolsFixture.h"
#include "device/ProtocolCodes.h"
#include "profiles/ProfileFile.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/SimpleControls.h"
#include "ui/windows/CompareWnd.h"
#include "ui/windows/TimeAlignWnd.h"

using device::CMD_DSP;

namespace {

std::unique_ptr<CTimeAlignWnd> OpenAlign(EqualizerManager& eq) {
  auto w = std::make_unique<CTimeAlignWnd>(eq);
  EXPECT_TRUE(w->CreateOver(nullptr, QStringLiteral("TimeAlignWnd")));
  w->ShowWindow(true);
  return w;
}

// A missing field ends only this helper, not the calling test, so the field's name goes into the
// failure message.
void SetField(CTimeAlignWnd& w, const QString& name, const QString& text) {
  auto* edit = w.FindControl<CEditUI>(name);
  ASSERT_NE(edit, nullptr) << name.toStdString();
  edit->setText(text);
}

// A missing label gives "(none)", which matches none of the expected texts, so the comparison
// fails instead of a null pointer being read.
QString Shown(CTimeAlignWnd& w, const QString& name) {
  auto* label = w.FindControl<CLabelUI>(name);
  return label != nullptr ? label->text() : QStringLiteral("(none)");
}

}  // namespace

TEST_F(ToolsTest, TimeAlignmentShowsTheDelaysAsTypedAndAppliesThemAsDelayEdits) {
  // Stored distances are cleared first, so that only what is typed below decides the delays.
  Live().speakerDistance = {0, 0, 0, 0, 0, 0, 0, 0};
  auto w = OpenAlign(eq);
  // Distances are in centimetres and each delay covers the gap to the farthest output. Output 1 at
  // 100 against 200 lacks 1 m, output 5 at 150 lacks 0.5 m, and output 2 is itself the farthest.
  const QString distances[] = {"100", "200", "", "", "150", "", "", ""};
  for (int ch = 0; ch < 8; ++ch) SetField(*w, QString("align_dist_%1").arg(ch), distances[ch]);
  // Shown live: 1 m at 20 degrees is 2.912 ms, 0.5 m 1.456 ms; the farthest and empty ones 0.
  EXPECT_EQ(Shown(*w, "align_delay_0"), "2.912 ms");
  EXPECT_EQ(Shown(*w, "align_delay_1"), "0.000 ms");
  EXPECT_EQ(Shown(*w, "align_delay_2"), "0.000 ms");
  EXPECT_EQ(Shown(*w, "align_delay_4"), "1.456 ms");
  EXPECT_TRUE(w->FindControl("confirm_btn")->IsEnabled());
  EXPECT_NE(Shown(*w, "align_name_0").indexOf("CH1"), -1);
  EXPECT_EQ(w->FindControl("align_dist_3")->GetAccessibleText(), "${acc_align_distance}");

  // Too far apart: refused, naming the output, and Apply is off.
  SetField(*w, "align_dist_2", "900");
  // With 900 as the new farthest, output 1 at 100 has the widest gap, 8 m or roughly 23 ms. The
  // message therefore names CH1, the output needing the delay, and not CH3, whose field was
  // changed.
  EXPECT_NE(Shown(*w, "align_msg").indexOf("CH1"), -1) << Shown(*w, "align_msg").toStdString();
  EXPECT_FALSE(w->FindControl("confirm_btn")->IsEnabled());
  EXPECT_FALSE(w->Apply());
  SetField(*w, "align_dist_2", "abc");
  // Text that is no number is blamed on its own field: index 2 is CH3.
  EXPECT_NE(Shown(*w, "align_msg").indexOf("CH3"), -1);
  SetField(*w, "align_dist_2", "");
  // Sound travels faster in warmer air, so the same 1 m gap shrinks from 2.912 to 2.837 ms.
  SetField(*w, "align_temp", "35");
  EXPECT_EQ(Shown(*w, "align_delay_0"), "2.837 ms");

  ClearWrites();
  EXPECT_TRUE(w->Apply());
  // Outputs without a distance get an edit too, which is why eight are sent for three typed
  // distances.
  const auto sent = Sent(CMD_DSP, device::DSP_DELAY_CH);
  ASSERT_EQ(sent.size(), 8u) << "one delay edit per output";
  // Scene 0, source 0, output 0 alone, then 2 ms and 837 thousandths.
  EXPECT_EQ(sent[0].data, (testsupport::Bytes{0, 0, 0, 0, 2, 0x03, 0x45}));
  EXPECT_FLOAT_EQ(Live().channels[0].delay, 2.837f);
  EXPECT_EQ(Live().channels[1].delay, 0.0f);
  EXPECT_EQ(Live().speakerDistance[4], 150.0f) << "the distances are kept for the files";
  EXPECT_EQ(Live().cabinTemperature, 35.0f);
  // The processor keeps the fraction apart from the whole milliseconds: 0x03 0x45 is 3 * 256 + 69
  // = 837.
  EXPECT_EQ(vp->State().live.outputs[0].delayThousandths, 837);

  // Opened again, the window shows what was kept.
  auto again = OpenAlign(eq);
  EXPECT_EQ(again->FindControl<CEditUI>("align_dist_4")->text(), "150");
  EXPECT_EQ(again->FindControl<CEditUI>("align_temp")->text(), "35");
}

TEST_F(ToolsTest, ComparingWithAFileListsTheDifferencesAndMarksTheOutputsUntilTheNextEdit) {
  QTemporaryDir dir;
  tuning::TuningProfile file = Live();
  // Indices count from 0 but the report counts from 1: output 2, band 6 here is listed as "CH3
  // band 7", and channels[5] as "CH6".
  tuning::BandsOf(file, 2)[6].eqGain = -2.5f;
  file.channels[5].mute = 1;
  const std::string path = dir.filePath("night.spf").toStdString();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the comparison reads it.
  std::ofstream(path) << profiles::ProfileFile::SceneDocument(file);

  // The window closes itself once it is up.
  QTimer::singleShot(0, [] {
    // The timer was armed before the opening call because that call blocks in the window's own
    // event loop; this runs inside that loop and its Close lets the call return.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = dynamic_cast<CCompareWnd*>(w)) {
        EXPECT_EQ(c->Lines(), (QStringList{"CH3 band 7 gain: 0.0 dB -> -2.5 dB", "CH6 mute: off -> on"}));
        c->Close(1);
      }
  });
  // The result is the number of differences, one per listed line.
  EXPECT_EQ(OpenCompareWnd(nullptr, eq, path), 2);
  EXPECT_EQ(eq.MarkedChannels(), (std::vector<int>{3, 6}));
  EXPECT_EQ(Live(), eq.Model().live) << "comparing changes nothing";

  Live().channels[0].gain = -4.0f;  // an edit
  EXPECT_TRUE(eq.MarkedChannels().empty());

  // A file the reader refuses says so and marks nothing.
  std::ofstream(dir.filePath("bad.spf").toStdString()) << "{";
  // A failed read returns -1, which keeps it distinct from any count of differences.
  EXPECT_EQ(OpenCompareWnd(nullptr, eq, dir.filePath("bad.spf").toStdString()), -1);
  EXPECT_EQ(dialogs.LastText(), "${profile_load_error}");
}
