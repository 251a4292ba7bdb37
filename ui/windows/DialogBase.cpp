/*
 * Gives the modal windows their shared frame, keys and result codes. The constructor sets the Qt
 * attributes, CreateOver builds and centres the window, and a click on a known button ends it
 * through Close.
 */
#include "ui/windows/DialogBase.h"

#include "ui/kit/ButtonUI.h"
#include "ui/kit/DisplayScale.h"

CDialogBase::CDialogBase(QWidget* parent) : WindowImplBase(parent) {
  setWindowFlag(Qt::FramelessWindowHint, true);
  // A dialog may live on the stack, as in OpenCompareWnd, so Qt must not delete it on close.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

bool CDialogBase::CreateOver(QWidget* parent, const QString& title) {
  if (!Create(parent, title)) return false;
  // setWindowFlags replaces the whole set, so the frameless hint is given again.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  CenterWindow();
  return true;
}

void CDialogBase::InitWindow() {
  ApplyDisplayScale(*this);
  // Enter confirms and Esc closes, as in any dialog.
  SetDefaultButton(FindControl<CButtonUI>(QStringLiteral("confirm_btn")));
  SetCloseOnEscape(true);
}

void CDialogBase::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName().toLower();
  if (name == QLatin1String("closebtn") || name == QLatin1String("cancel_btn")) {
    Close(0);
  } else if (name == QLatin1String("confirm_btn")) {
    Close(1);
  } else if (name == QLatin1String("third_btn")) {
    Close(2);
  }
}

void CDialogBase::SetTextOf(const QString& control, const QString& text) {
  if (text.isEmpty()) return;
  if (CControlUI* c = FindControl(control)) c->SetText(text);
}
