// The response graph with a measurement, its target and the predicted result drawn over eight
// shown curves and 31 bands: a full repaint at 100 % and 200 % without and with the overlay, and
// a repaint after the current channel's bands changed (what a drag step costs: the prediction is
// worked out again). Run from a Release build; the Qt platform is offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "tuning/ModelHelpers.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/CurveOverlay.h"
#include "ui/controls/UIEqualizer.h"

namespace {

struct Scene {
  UIEqualizer eq;
  MeasurementOverlay overlay;
  tuning::TuningProfile profile;

  // overlay: 0 none, 1 measurement and target, 2 the target alone.
  Scene(int scale, int withOverlay) {
    // The graph's size on the main window at 100 %, scaled like the window.
    eq.resize(1060 * scale / 100, 330 * scale / 100);
    UIEqualizer::CurveSet freq{}, level{};
    UIEqualizer::ShowFlags show{};
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      tuning::ChannelSettings& c = profile.channels[ch];
      c.bypass = 0;
      c.crossover.hp.SetFs(40 + 10 * ch);
      c.crossover.hp.SetSlope(4);
      int i = 0;
      for (tuning::EqBand& b : tuning::BandsOf(profile, ch)) {
        b.eqGain = static_cast<float>(((i * 7 + ch) % 13 - 6) * 0.5);
        b.eqFactor = 2.0f;
        ++i;
      }
      tuning::ComputeChannelCurve(profile, ch, freq[ch], level[ch]);
      show[ch] = 1;
    }
    const auto bands = tuning::BandsOf(profile, 0);
    eq.setDragAllDirection(true);
    eq.setEqBands(bands.data(), static_cast<int>(bands.size()), 17);
    eq.setCurves(freq, level, tuning::kChannelCount, 0, show);
    if (withOverlay) {
      // A bumpy cabin and a falling target, levelled as the controller hands them over.
      dspmath::Curve m{}, t{};
      const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
      for (size_t i = 0; i < grid.size(); ++i) {
        const double oct = std::log2(grid[i] / 1000.0);
        m[i] = 4.0 * std::sin(oct * 3.1) + 1.5 * std::sin(oct * 11.0);
        t[i] = -0.8 * oct;
      }
      if (withOverlay != 2) overlay.SetMeasurement(0, &m);
      overlay.SetTarget(0, &t);
      eq.SetOverlay(&overlay);
    }
    QApplication::processEvents();
  }
};

void BM_RepaintWithMeasurement(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  QImage img(scene.eq.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    scene.eq.PaintTo(p);
  }
}
BENCHMARK(BM_RepaintWithMeasurement)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

// A band of the current channel changes before every paint: the predicted curve follows it.
void BM_RepaintAfterBandChange(benchmark::State& state) {
  Scene scene(100, static_cast<int>(state.range(0)));
  QImage img(scene.eq.size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<tuning::EqBand> bands(tuning::BandsOf(scene.profile, 0).begin(), tuning::BandsOf(scene.profile, 0).end());
  int step = 0;
  for (auto _ : state) {
    bands[17].eqGain = (++step & 1) ? 3.0f : -3.0f;
    scene.eq.setEqBands(bands.data(), static_cast<int>(bands.size()), 17);
    QPainter p(&img);
    scene.eq.PaintTo(p);
  }
}
BENCHMARK(BM_RepaintAfterBandChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The graph alone needs no skin: an offscreen application is enough.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
