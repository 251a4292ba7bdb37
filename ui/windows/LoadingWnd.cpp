/*
 * Shows a waiting text and turns a press of Cancel into a call of the stored action, without
 * closing the window itself.
 */
#include "ui/windows/LoadingWnd.h"

#include "ui/kit/ControlUI.h"
#include "ui/kit/KitTypes.h"

void CLoadingWnd::InitWindow() {
  CDialogBase::InitWindow();
  if (!mText.isEmpty()) SetTextOf(QStringLiteral("loading_text"), mText);
  if (CControlUI* cancel = FindControl<CControlUI>(QStringLiteral("cancel_btn"))) {
    cancel->SetText(QStringLiteral("${cancel}"));
    cancel->SetAccessibleText(QStringLiteral("${cancel}"));
    cancel->SetVisible(static_cast<bool>(mCancel));
  }
}

void CLoadingWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->GetName().compare(QLatin1String("cancel_btn"), Qt::CaseInsensitive) == 0) {
    // The operation ends between two exchanges; its end closes this window.
    if (mCancel) {
      // Disabled before the action runs, so a second click cannot ask for the cancel again while
      // the operation is still ending.
      msg.pSender->SetEnabled(false);
      SetTextOf(QStringLiteral("loading_text"), QStringLiteral("${loading_cancelling}"));
      mCancel();
    }
    return;
  }
  CDialogBase::OnClick(msg);
}
