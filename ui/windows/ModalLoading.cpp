#include "ui/windows/ModalLoading.h"

#include "ui/windows/LoadingWnd.h"

void ModalLoading::Show(QWidget* owner) {
  Hide();
  CLoadingWnd wnd;
  if (!wnd.CreateOver(owner, QStringLiteral("loadingwnd"))) return;
  mWnd = &wnd;
  wnd.ShowModal();
  if (mWnd == &wnd) mWnd = nullptr;
}

void ModalLoading::Hide() {
  if (mWnd == nullptr) return;
  CLoadingWnd* wnd = mWnd;
  mWnd = nullptr;
  wnd->Close(1);
}
