#include "ui/windows/NameMsgWnd.h"

#include <QKeyEvent>

#include "ui/kit/EditUI.h"

void CNameMsgWnd::SetName(const QString& name) {
  mName = name;
  if (auto* edit = FindControl<CEditUI>(QStringLiteral("name_edt"))) edit->SetText(name);
}

void CNameMsgWnd::FocusName() {
  if (auto* edit = FindControl<CEditUI>(QStringLiteral("name_edt"))) edit->setFocus();
}

void CNameMsgWnd::Accept() {
  if (auto* edit = FindControl<CEditUI>(QStringLiteral("name_edt"))) mName = edit->text();
  Close(1);
}

void CNameMsgWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == QLatin1String(DUI_MSGTYPE_RETURN) && msg.pSender->GetName() == QLatin1String("name_edt")) {
    Accept();
    return;
  }
  CDialogBase::Notify(msg);
}

void CNameMsgWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender->GetName().compare(QLatin1String("confirm_btn"), Qt::CaseInsensitive) == 0) {
    Accept();
    return;
  }
  CDialogBase::OnClick(msg);
}

void CNameMsgWnd::keyPressEvent(QKeyEvent* e) {
  // Enter on a button presses it and Esc closes, wherever the focus went.
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    CDialogBase::keyPressEvent(e);
    return;
  }
  // Any other key that reaches the window itself means the edit lost the focus: give it back.
  FocusName();
  CDialogBase::keyPressEvent(e);
}

QWidget* CNameMsgWnd::FocusOnOpen() const {
  CControlUI* edit = FindControl(QStringLiteral("name_edt"));
  return edit != nullptr ? edit->GetWidget() : CDialogBase::FocusOnOpen();
}
