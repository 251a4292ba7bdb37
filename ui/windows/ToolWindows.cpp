/*
 * Runs each tool window as a local object: created over the parent, shown modally, destroyed on
 * return, with -1 when creation fails. The mixer and the calibration do not use the shared
 * template, because one publishes its window while it runs and the other reports its own outcome.
 */
#include "ui/windows/ToolWindows.h"

#include "ui/windows/AutoCalWnd.h"
#include "ui/windows/KtvWnd.h"
#include "ui/windows/MixerWnd.h"
#include "ui/windows/NoiseThresholdWnd.h"
#include "ui/windows/PowerOffDelayWnd.h"

namespace {

template <typename Wnd>
int RunOver(QWidget* parent, EqualizerManager& eq, const char* title) {
  Wnd wnd(eq);
  if (!wnd.CreateOver(parent, QString::fromLatin1(title))) return -1;
  return wnd.ShowModal();
}

}  // namespace

int OpenNoiseThresholdWnd(QWidget* parent, EqualizerManager& eq) {
  return RunOver<CNoiseThresholdWnd>(parent, eq, "NoiseThresholdWnd");
}

int OpenPowerOffDelayWnd(QWidget* parent, EqualizerManager& eq) {
  return RunOver<CPowerOffDelayWnd>(parent, eq, "PowerOffDelayWnd");
}

int OpenKtvWnd(QWidget* parent, EqualizerManager& eq) {
  return RunOver<CKtvWnd>(parent, eq, "KtvWnd");
}

int OpenMixerWnd(QWidget* parent, EqualizerManager& eq, WindowImplBase** open) {
  CMixerWnd wnd(eq);
  if (!wnd.CreateOver(parent, QStringLiteral("MixerWnd"))) return -1;
  // Set only once creation has succeeded and cleared before wnd is destroyed, so the caller's
  // pointer does not outlive the window.
  if (open != nullptr) *open = &wnd;
  const int result = wnd.ShowModal();
  if (open != nullptr) *open = nullptr;
  return result;
}

int OpenAutoCalWnd(QWidget* parent, EqualizerManager& eq) {
  CAutoCalWnd wnd(eq);
  if (!wnd.CreateOver(parent, QStringLiteral("AutoCalWnd"))) return -1;
  wnd.ShowModal();
  // The modal result is dropped; WasApplied decides between 1 and 0.
  return wnd.WasApplied() ? 1 : 0;
}
