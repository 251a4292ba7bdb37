// Measurements and the EQ fit on the main window against the in-process virtual processor: the
// measurement on the graph per output, unreadable files told, the fit window's Apply (one undo
// step, only the changed bands sent, held by the processor across a reconnect) and Cancel.
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "ControllerFixture.h"
#include "eqfit/BandConversion.h"
#include "eqfit/Fit.h"
#include "ui/controls/CurveOverlay.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/kit/MenuWnd.h"

namespace {

// A cabin response that the given bands would make flat: 80 dB less their sum, 1/24 octave
// apart, as FRD text.
std::string MeasurementFrd(const std::vector<eqfit::BandValues>& inverse) {
  std::string out = "* made for the test\n";
  for (double f = 20.0; f <= 20000.0; f *= std::pow(2.0, 1.0 / 24.0)) {
    double db = 80.0;
    for (const eqfit::BandValues& b : inverse) db -= eqfit::ProcessorBandDb(b, f);
    char line[64];
    std::snprintf(line, sizeof line, "%.3f %.3f 0\n", f, db);
    out += line;
  }
  return out;
}

const std::vector<eqfit::BandValues> kCabin = {{150, -5.0f, 1.5f}, {1000, 6.0f, 2.0f}, {5000, 3.0f, 3.0f}};

double PlayedGain(const sim::EqBand& b) {
  return b.gain + b.gainTenths / 10.0 - 18.0;
}

class FitScreen : public ControllerTest {
 protected:
  std::string Write(const char* name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Choose(const char* item) {
    ClickOn(*w, "btn_scene");
    ASSERT_NE(w->GetMenu(), nullptr);
    ASSERT_TRUE(w->GetMenu()->Choose(item));
  }
  // Loads a file through the scene menu as the user would.
  void Load(const char* item, const std::string& path) {
    dialogs.files.push_back(path);
    const size_t files = dialogs.files.size();
    Choose(item);
    WAIT_TRUE(dialogs.files.size() < files, 5000);
    QApplication::processEvents();
  }
  // Opens Fit EQ, lets check look at the window, then clicks answer on it.
  void Fit(const char* answer, std::function<void(WindowImplBase&)> check = {}) {
    auto answered = std::make_shared<bool>(false);
    WhenModal([=](WindowImplBase& modal) {
      *answered = true;
      if (check) check(modal);
      ClickOn(modal, answer);
    });
    Choose("scene_item_fit_eq");
    WAIT_TRUE(*answered && QApplication::activeModalWidget() == nullptr, 20000);
  }
  UIEqualizer& Graph() { return *C<UIEqualizer>(QStringLiteral("equalizer")); }
  // Paints the graph offscreen and says whether the overlay drew the measurement.
  bool GraphDrawsMeasurement() {
    const MeasurementOverlay* o = Eq().Overlay();
    const int before = o != nullptr ? o->FramesDrawn() : 0;
    QImage img(Graph().size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    Graph().PaintTo(p);
    return o != nullptr && o->FramesDrawn() > before;
  }
};

TEST_F(FitScreen, AMeasurementIsDrawnForItsOutputAndKeptUntilTheProgramCloses) {
  Start();
  Eq().SetCurChannelChange(2);
  Load("scene_item_load_measurement", Write("car.frd", MeasurementFrd(kCabin)));
  ASSERT_NE(Eq().MeasurementOf(2), nullptr);
  EXPECT_EQ(Eq().MeasurementName(2, false), "car.frd");
  EXPECT_TRUE(GraphDrawsMeasurement());

  // Levelled: the curve drawn has no mean over the output's range, the cabin's shape kept
  // (the 1 kHz dip of 6 dB lies well below the 150 Hz rise of 5 dB).
  dspmath::Curve predicted{};
  ASSERT_TRUE(Eq().Overlay()->Predicted(2, tuning::BandsOf(Live(), 2), predicted));
  const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
  double sum = 0.0, at1k = 0.0, at150 = 0.0;
  int n = 0;
  for (size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] < 20.0 || grid[i] > 20000.0) continue;
    sum += predicted[i];
    ++n;
    if (std::fabs(std::log2(grid[i] / 1000.0)) < 0.01) at1k = predicted[i];
    if (std::fabs(std::log2(grid[i] / 150.0)) < 0.01) at150 = predicted[i];
  }
  EXPECT_NEAR(sum / n, 0.0, 1e-6);
  EXPECT_GT(at150 - at1k, 8.0);

  // Another output has none; coming back, it is there; a reconnect keeps it; profiles do not hold it.
  Eq().SetCurChannelChange(0);
  EXPECT_EQ(Eq().MeasurementOf(0), nullptr);
  EXPECT_FALSE(GraphDrawsMeasurement());
  Eq().DisconnectDevice();
  Eq().ConnectDevice(false);
  WaitAttemptEnded();
  Eq().SetCurChannelChange(2);
  EXPECT_NE(Eq().MeasurementOf(2), nullptr);
  EXPECT_TRUE(GraphDrawsMeasurement());

  // A target joins it; Clear forgets both for this output only.
  Load("scene_item_load_target", Write("target.csv", "freq,spl\n20,3\n200,3\n1000,0\n20000,-3\n"));
  EXPECT_EQ(Eq().MeasurementName(2, true), "target.csv");
  EXPECT_TRUE(Eq().Overlay()->HasTarget(2));
  Choose("scene_item_clear_measurement");
  WAIT_TRUE(Eq().MeasurementOf(2) == nullptr, 5000);
  EXPECT_EQ(Eq().TargetOf(2), nullptr);
  EXPECT_FALSE(GraphDrawsMeasurement());
}

TEST_F(FitScreen, FilesThatCannotBeReadAreToldAndChangeNothing) {
  Start();
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"missing file", dir.filePath(QStringLiteral("none.frd")).toStdString(), "${profile_open_error}"},
      {"one point", Write("one.frd", "1000 80\n"), "${measurement_read_error} "},
      {"outside 20 Hz..20 kHz", Write("ultra.frd", "30000 80\n40000 81\n"), "${measurement_read_error} "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t shown = dialogs.shown.size();
    Load("scene_item_load_measurement", c.path);
    WAIT_TRUE(dialogs.shown.size() > shown, 5000);
    EXPECT_EQ(dialogs.LastText().rfind(c.message, 0), 0u) << dialogs.LastText();
    EXPECT_EQ(Eq().MeasurementOf(Live().currChannel), nullptr);
  }
}

TEST_F(FitScreen, FitWithoutAMeasurementSaysSo) {
  Start();
  const size_t shown = dialogs.shown.size();
  Choose("scene_item_fit_eq");
  WAIT_TRUE(dialogs.shown.size() > shown, 5000);
  EXPECT_EQ(dialogs.LastText(), "${fit_needs_measurement}");
}

TEST_F(FitScreen, ApplyIsOneEditThatSendsOnlyTheChangedBandsAndTheProcessorKeepsThem) {
  Start();
  Eq().SetCurChannelChange(2);
  Load("scene_item_load_measurement", Write("car.frd", MeasurementFrd(kCabin)));
  const tuning::TuningProfile before = Live();
  const size_t steps = Eq().History().UndoSteps();
  Clear();
  QString result;
  Fit("confirm_btn", [&](WindowImplBase& modal) {
    result = modal.FindControl(QStringLiteral("fit_result"))->GetText();
    EXPECT_TRUE(modal.FindControl(QStringLiteral("confirm_btn"))->IsEnabled());
  });
  EXPECT_TRUE(result.contains(QStringLiteral("dB after"))) << result.toStdString();

  // The fit undid the cabin: three bands near its three deviations, the rest off.
  const auto bands = tuning::BandsOf(Live(), 2);
  int active = 0;
  for (const tuning::EqBand& b : bands) active += b.enable != 0 && b.eqGain != 0.0f;
  EXPECT_GE(active, 3);
  EXPECT_EQ(Live().channels[2].bypass, 0);
  EXPECT_TRUE(Eq().PeqMode());
  // Only what changed went out: one command per band that plays differently, nothing for the
  // other outputs.
  int changed = 0;
  const auto old = tuning::BandsOf(before, 2);
  for (size_t i = 0; i < bands.size(); ++i) {
    const auto played = [](const tuning::EqBand& e) {
      return std::tuple(e.freq, std::lround(e.eqFactor * 10.0f), e.enable ? std::lround(e.eqGain * 10.0f) : 0L);
    };
    changed += played(bands[i]) != played(old[i]);
  }
  const auto eqSets = Sets(device::DSP_EQ_CH);
  EXPECT_EQ(static_cast<int>(eqSets.size()), changed);
  EXPECT_TRUE(Eq().Overlay()->HasMeasurement(2));

  // One step for undo.
  EXPECT_EQ(Eq().History().UndoSteps(), steps + 1);

  // The processor holds the bands: read back after a reconnect, they are the model's.
  const tuning::TuningProfile applied = Live();
  Eq().DisconnectDevice();
  Eq().ConnectDevice(false);
  WaitAttemptEnded();
  const auto read = tuning::BandsOf(Live(), 2);
  const auto want = tuning::BandsOf(applied, 2);
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("band " + std::to_string(i + 1));
    EXPECT_EQ(read[i].freq, want[i].freq);
    EXPECT_NEAR(read[i].enable ? read[i].eqGain : 0.0f, want[i].enable ? want[i].eqGain : 0.0f, 0.051f);
    EXPECT_NEAR(PlayedGain(vp->State().live.outputs[2].eq[i]), want[i].enable ? want[i].eqGain : 0.0f, 0.051);
  }
}

TEST_F(FitScreen, UndoPutsTheBandsBackInOneStep) {
  Start();
  Eq().SetCurChannelChange(2);
  Load("scene_item_load_measurement", Write("car.frd", MeasurementFrd(kCabin)));
  const tuning::TuningProfile before = Live();
  Fit("confirm_btn");
  ASSERT_FALSE(Live() == before);
  Eq().Undo();
  EXPECT_TRUE(tuning::BandsOf(Live(), 2).size() == tuning::BandsOf(before, 2).size());
  for (size_t i = 0; i < tuning::BandsOf(Live(), 2).size(); ++i)
    EXPECT_EQ(tuning::BandsOf(Live(), 2)[i], tuning::BandsOf(before, 2)[i]) << i;
  Settle();
  for (size_t i = 0; i < tuning::BandsOf(before, 2).size(); ++i)
    EXPECT_NEAR(PlayedGain(vp->State().live.outputs[2].eq[i]),
                tuning::BandsOf(before, 2)[i].enable ? tuning::BandsOf(before, 2)[i].eqGain : 0.0f, 0.051);
}

TEST_F(FitScreen, CancelChangesNothingAndBadValuesGreyApply) {
  Start();
  Eq().SetCurChannelChange(2);
  Load("scene_item_load_measurement", Write("car.frd", MeasurementFrd(kCabin)));
  const tuning::TuningProfile before = Live();
  const size_t steps = Eq().History().UndoSteps();
  Clear();
  bool applyAfterBadValue = true;
  QString said;
  Fit("cancel_btn", [&](WindowImplBase& modal) {
    auto* hi = modal.FindControl<CEditUI>(QStringLiteral("fit_hi"));
    ASSERT_NE(hi, nullptr);
    hi->SetText(QStringLiteral("10"));  // below the start of the range
    ClickOn(modal, "fit_run");
    applyAfterBadValue = modal.FindControl(QStringLiteral("confirm_btn"))->IsEnabled();
    said = modal.FindControl(QStringLiteral("fit_result"))->GetText();
  });
  EXPECT_FALSE(applyAfterBadValue);
  EXPECT_TRUE(said.contains(QStringLiteral("To"))) << said.toStdString();
  EXPECT_EQ(Live(), before);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(Eq().History().UndoSteps(), steps);
}

}  // namespace
