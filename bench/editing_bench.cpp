// Edits on the UI thread against the in-process virtual processor, offscreen:
// - one typed band gain committed (model, band row, two curves recomputed, curve control updated,
//   command queued): wall time per edit, goal at most 1 ms;
// - a band slider dragged over 100 steps, paced as a mouse would move it (argument: ms between
//   steps), the processor answering every exchange after 1 ms: whether every step's command
//   reached the processor in order, and how long after the last step its value was on the wire
//   (goal 5 ms). Run from a Release build.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "app/SimHotPlugMonitor.h"
#include "device/CommandFrame.h"
#include "device/ProtocolCodes.h"
#include "sim/VirtualProcessor.h"
#include "tests/support/ScriptedDialogs.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Rig {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::shared_ptr<sim::VirtualProcessor> vp = std::make_shared<sim::VirtualProcessor>();
  std::unique_ptr<CMainWnd> wnd;

  Rig() {
    CMainWnd::Options o;
    o.configDir = dir.path();
    o.lockDir = dir.path();
    o.dialogs = &dialogs;
    o.quitOnClose = false;
    o.restartOnDisplayChange = false;
    o.backend = [p = vp] { return MakeSimBackend(p); };
    wnd = std::make_unique<CMainWnd>(o);
    wnd->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight);
    wnd->show();
    EqualizerManager& eq = wnd->Controller();
    while (eq.State() != EqualizerManager::ConnectState::kConnected || eq.ReadOutRunning() ||
           QApplication::activeModalWidget() != nullptr)
      QApplication::processEvents();
  }
  ~Rig() { vp->SetReportObserver(nullptr); }
};

void BM_TypedBandGainCommit(benchmark::State& state) {
  Rig rig;
  rig.vp->SetLatencyMs(0);
  EqualizerManager& eq = rig.wnd->Controller();
  auto* gain = rig.wnd->FindControl<CEditUI>(QStringLiteral("eq_gain_5"));
  bool up = false;
  for (auto _ : state) {
    up = !up;
    gain->setText(up ? QStringLiteral("2.3") : QStringLiteral("-2.3"));
    eq.SetChEqEdit(5);
  }
  eq.Link().WaitForQueueIdle(std::chrono::seconds(30));
}
BENCHMARK(BM_TypedBandGainCommit)->Unit(benchmark::kMicrosecond);

void BM_SliderDrag100Steps(benchmark::State& state) {
  Rig rig;
  rig.vp->SetLatencyMs(1);
  const int paceMs = static_cast<int>(state.range(0));
  std::mutex m;
  std::vector<int> gains;  // tenths of band 5's gain, as the processor received them
  Clock::time_point lastArrived;
  rig.vp->SetReportObserver([&](bool fromHost, const uint8_t* r, size_t n) {
    if (!fromHost || n < 17 || r[1] != device::FRAME_HEAD1 || r[2] != device::FRAME_HEAD2) return;
    if (r[4] != device::CMD_DSP || r[5] != device::DSP_EQ_CH || r[6] != device::OP_SET || r[10] != 5) return;
    std::lock_guard lock(m);
    gains.push_back(r[15] * 10 + r[16] - 180);
    lastArrived = Clock::now();
  });
  EqualizerManager& eq = rig.wnd->Controller();
  auto* slider = rig.wnd->FindControl<CSliderUI>(QStringLiteral("eq_slider_5"));
  double worstMs = 0.0;
  bool inOrder = true;
  int start = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(m);
      gains.clear();
    }
    std::vector<int> expected;
    Clock::time_point lastStep;
    for (int step = 1; step <= 100; ++step) {
      const int v = start + (start < 0 ? step : -step);
      slider->SetValue(v, true);
      lastStep = Clock::now();
      expected.push_back(v);
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < paceMs) QApplication::processEvents();
    }
    start = expected.back();
    eq.Link().WaitForQueueIdle(std::chrono::seconds(30));
    std::lock_guard lock(m);
    // Tenths of a dB on the wire are the slider's steps.
    inOrder = inOrder && gains == expected;
    const double ms = std::chrono::duration<double, std::milli>(lastArrived - lastStep).count();
    worstMs = std::max(worstMs, ms);
  }
  state.counters["in_order"] = inOrder ? 1.0 : 0.0;
  state.counters["last_on_wire_after_last_step_ms"] = worstMs;
}
BENCHMARK(BM_SliderDrag100Steps)->Arg(16)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
