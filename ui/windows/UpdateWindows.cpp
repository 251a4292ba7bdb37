/*
 * Runs each update window as a stack object inside a modal call, so the pointer lent through open
 * is valid only until ShowModal returns and is nulled before the window is destroyed.
 */
#include "ui/windows/UpdateWindows.h"

#include "ui/windows/ForceUpdateWnd.h"
#include "ui/windows/UpdateFwWnd.h"

int OpenUpdateFwWnd(QWidget* parent, EqualizerManager& eq, const QString& path, CUpdateFwWnd** open) {
  CUpdateFwWnd wnd(eq);
  if (!wnd.CreateOver(parent, QStringLiteral("updatefwwnd"))) return -1;
  if (!path.isEmpty()) wnd.SetFilePath(path);
  if (open != nullptr) *open = &wnd;
  const int result = wnd.ShowModal();
  if (open != nullptr) *open = nullptr;
  wnd.StopWorker();
  return result;
}

int RunForceUpdateWnd(QWidget* parent, EqualizerManager& eq, const std::string& mcuPath, const std::string& flashPath,
                      bool& completed, CForceUpdateWnd** open) {
  // Cleared first, so a window that can't be created returns -1 with completed false rather than
  // the caller's old value.
  completed = false;
  CForceUpdateWnd wnd(eq, mcuPath, flashPath);
  if (!wnd.CreateOver(parent, QStringLiteral("forceupdatewnd"))) return -1;
  if (open != nullptr) *open = &wnd;
  const int result = wnd.ShowModal();
  if (open != nullptr) *open = nullptr;
  wnd.StopWorker();
  completed = wnd.IsCompleted();
  return result;
}
