// The response graph as the main window holds it: a full repaint into an offscreen picture at
// 100 % and 200 % with eight shown curves, 31 bands with their labels and the read-out, and one drag
// step of a captured band (the mouse move with its "equalizer_eq" notification to the main window,
// which computes the curve and hands it back). Range "overlay" 1 adds a measurement, its target
// and the predicted result on the current output. BM_Reference is fixed work that does not change
// with the graph: on a loaded machine compare ratios against it. Run from a Release build; the Qt
// platform is offscreen, so no display is needed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/ScriptedDialogs.h"
#include "tuning/ModelHelpers.h"
#include "tuning/TuningProfile.h"
#include "ui/controls/CurveOverlay.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

namespace {

// Every band boosted or cut and both crossovers in use on every output.
tuning::TuningProfile BusyProfile() {
  tuning::TuningProfile p;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    tuning::ChannelSettings& c = p.channels[ch];
    c.bypass = 0;
    c.crossover.hp.SetFs(40 + 10 * ch);
    c.crossover.hp.SetSlope(4);
    c.crossover.lp.SetFs(12000 - 500 * ch);
    c.crossover.lp.SetSlope(4);
    int i = 0;
    for (tuning::EqBand& b : tuning::BandsOf(p, ch)) {
      b.eqGain = static_cast<float>(((i * 7 + ch) % 13 - 6) * 0.5);
      b.eqFactor = 2.0f;
      ++i;
    }
  }
  return p;
}

// The main window at a display scale, its graph filled as the controller fills it.
struct Scene {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<CMainWnd> wnd;
  UIEqualizer* eq = nullptr;
  UIEqualizer::CurveSet curvesA{}, levelsA{}, levelsB{};
  UIEqualizer::ShowFlags showAll{};
  MeasurementOverlay overlay;

  explicit Scene(int dpi, bool withOverlay = false) {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    wnd = std::make_unique<CMainWnd>(o);
    wnd->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight);
    wnd->SetDPI(96);
    wnd->resize(CMainWnd::kWidth, CMainWnd::kHeight);
    wnd->SetDPI(dpi);
    wnd->show();
    QApplication::processEvents();
    eq = wnd->FindControl<UIEqualizer>(QStringLiteral("equalizer"));
    const tuning::TuningProfile p = BusyProfile();
    UIEqualizer::CurveSet freq{}, level{};
    UIEqualizer::ShowFlags show{};
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      tuning::ComputeChannelCurve(p, ch, freq[ch], level[ch]);
      show[ch] = 1;
    }
    curvesA = freq;
    levelsA = level;
    showAll = show;
    // A second set, every channel 1 dB higher, to hand over changed curves.
    levelsB = level;
    for (auto& c : levelsB) {
      for (double& v : c) v += 1.0;
    }
    const auto bands = tuning::BandsOf(p, 0);
    eq->setDragAllDirection(true);
    eq->setEqBands(bands.data(), static_cast<int>(bands.size()), 17);
    eq->setCurEqHpLp(40, 12000);
    eq->setCurves(freq, level, tuning::kChannelCount, 0, show);
    if (withOverlay) {
      // A measured response with a room's ripple, a sloping target.
      dspmath::Curve measured{}, target{};
      const dspmath::Curve& grid = dspmath::StandardFrequencyGrid();
      for (size_t i = 0; i < grid.size(); ++i) {
        const double lf = std::log10(grid[i]);
        measured[i] = 4.0 * std::sin(lf * 9.0) + 2.0 * std::sin(lf * 23.0);
        target[i] = 3.0 - 2.0 * (lf - 1.3);
      }
      overlay.SetColors(eq->GetCurveColors());
      overlay.SetMeasurement(0, &measured);
      overlay.SetTarget(0, &target);
      eq->SetOverlay(&overlay);
    }
    QApplication::processEvents();
  }
};

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Fixed work as a yardstick for a loaded machine: sorting the same 20000 numbers.
void BM_Reference(benchmark::State& state) {
  std::mt19937 gen(7);
  std::vector<int> data(20000);
  for (int& v : data) v = static_cast<int>(gen());
  for (auto _ : state) {
    std::vector<int> copy = data;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  UIEqualizer* eq = scene.eq;
  QImage img(eq->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    eq->PaintTo(p);
  }
  state.SetLabel(QStringLiteral("%1 x %2 px").arg(eq->width()).arg(eq->height()).toStdString());
}
BENCHMARK(BM_FullRepaint)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);

// A paint after new curves: of every channel (range 1: a new read-out or scene) or only of the
// current one (range 0: what a drag hands over on every step).
void BM_RepaintAfterNewCurves(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), state.range(2) != 0);
  UIEqualizer* eq = scene.eq;
  const bool all = state.range(1) != 0;
  QImage img(eq->size(), QImage::Format_ARGB32_Premultiplied);
  UIEqualizer::CurveSet levels = scene.levelsA;
  int step = 0;
  for (auto _ : state) {
    const UIEqualizer::CurveSet& from = (++step & 1) ? scene.levelsB : scene.levelsA;
    if (all) {
      levels = from;
    } else {
      levels[0] = from[0];
    }
    eq->setCurves(scene.curvesA, levels, tuning::kChannelCount, 0, scene.showAll);
    QPainter p(&img);
    eq->PaintTo(p);
  }
}
BENCHMARK(BM_RepaintAfterNewCurves)
    ->ArgNames({"dpi", "all", "overlay"})
    ->Args({96, 0, 0})
    ->Args({96, 1, 0})
    ->Args({192, 0, 0})
    ->Args({192, 1, 0})
    ->Args({96, 0, 1})
    ->Args({96, 1, 1})
    ->Args({192, 1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_DragStep(benchmark::State& state) {
  Scene scene(96, state.range(0) != 0);
  UIEqualizer* eq = scene.eq;
  const curves::Rect r = eq->HandleRect(17);
  const QPoint grab((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Mouse(eq, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    // Alternate between two points so that every step changes the band and notifies.
    const QPoint to = grab + QPoint((step & 1) ? 7 : -7, (step & 1) ? 5 : -5);
    Mouse(eq, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    ++step;
  }
  Mouse(eq, QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragStep)->ArgName("overlay")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A drag step as the user sees it: the step, then the frame it asks for.
void BM_DragFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  UIEqualizer* eq = scene.eq;
  QImage img(eq->size(), QImage::Format_ARGB32_Premultiplied);
  const curves::Rect r = eq->HandleRect(17);
  const QPoint grab((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Mouse(eq, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    const QPoint to = grab + QPoint((step & 1) ? 7 : -7, (step & 1) ? 5 : -5);
    Mouse(eq, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QPainter p(&img);
    eq->PaintTo(p);
    ++step;
  }
  Mouse(eq, QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragFrame)->ArgNames({"dpi", "overlay"})->Args({96, 0})->Args({192, 0})->Args({96, 1})->Unit(
    benchmark::kMicrosecond);

}  // namespace
