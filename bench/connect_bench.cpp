// Connect to connected state on screen: the main window against the in-process virtual
// processor answering every exchange after 1 ms, from ConnectDevice until the connect button
// shows the connected state (read-out, replies applied, curves handed over). The counters give
// the exchanges of one read-out and the goal, 1.1 x exchanges x 1 ms + 50 ms. Run from a Release
// build; the Qt platform is offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "app/SimHotPlugMonitor.h"
#include "sim/VirtualProcessor.h"
#include "tests/support/ScriptedDialogs.h"
#include "ui/windows/MainWnd.h"
#include "ui/windows/Skin.h"

namespace {

void BM_ConnectToConnectedState(benchmark::State& state) {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  auto vp = std::make_shared<sim::VirtualProcessor>(sim::SimConfig::Demo());
  CMainWnd::Options o;
  o.configDir = dir.path();
  o.lockDir = dir.path();
  o.dialogs = &dialogs;
  o.quitOnClose = false;
  o.restartOnDisplayChange = false;
  o.connectAtStart = false;
  o.backend = [vp] { return MakeSimBackend(vp); };
  auto wnd = std::make_unique<CMainWnd>(o);
  wnd->Create(nullptr, CMainWnd::kTitle, 0, 0, CMainWnd::kWidth, CMainWnd::kHeight);
  wnd->show();
  EqualizerManager& eq = wnd->Controller();
  uint64_t exchanges = 0;
  for (auto _ : state) {
    const uint64_t before = vp->ExchangeCount();
    const auto start = std::chrono::steady_clock::now();
    eq.ConnectDevice(false);
    while (eq.State() != EqualizerManager::ConnectState::kConnected) QApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    exchanges = vp->ExchangeCount() - before;
    // Let the loading window go, then start again from not connected.
    while (eq.ReadOutRunning() || QApplication::activeModalWidget() != nullptr) QApplication::processEvents();
    eq.DisconnectDevice();
  }
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.counters["goal_ms"] = 1.1 * static_cast<double>(exchanges) * 1.0 + 50.0;
}
BENCHMARK(BM_ConnectToConnectedState)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
