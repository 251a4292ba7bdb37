/*
 * Keeps a pointer to a window on Show's stack frame, so that Hide can end its modal loop from
 * inside.
 */
#include "ui/windows/ModalLoading.h"

#include "ui/windows/LoadingWnd.h"

void ModalLoading::Show(QWidget* owner, const QString& text, std::function<void()> cancel) {
  Hide();
  CLoadingWnd wnd;
  wnd.SetText(text);
  wnd.SetCancel(std::move(cancel));
  if (!wnd.CreateOver(owner, QStringLiteral("loadingwnd"))) return;
  mWnd = &wnd;
  wnd.ShowModal();
  // Covers a window that closed without Hide.
  if (mWnd == &wnd) mWnd = nullptr;
}

void ModalLoading::Hide() {
  if (mWnd == nullptr) return;
  CLoadingWnd* wnd = mWnd;
  mWnd = nullptr;
  wnd->Close(1);
}
