#include "ui/windows/MsgCheckBoxWnd.h"

#include "ui/kit/OptionUI.h"

void CMsgCheckBoxWnd::SetMsg(const QString& text) {
  SetTextOf(QStringLiteral("MessageText"), text);
  if (CControlUI* c = FindControl(QStringLiteral("MessageText"))) c->GetWidget()->updateGeometry();
}

void CMsgCheckBoxWnd::SetChoices(const QString& first, const QString& second) {
  if (first.isEmpty() || second.isEmpty()) return;
  SetTextOf(QStringLiteral("check_box_0"), first);
  SetTextOf(QStringLiteral("check_box_1"), second);
}

void CMsgCheckBoxWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName().toLower();
  if (name == QLatin1String("confirm_btn")) {
    CControlUI* first = FindControl(QStringLiteral("check_box_0"));
    CControlUI* second = FindControl(QStringLiteral("check_box_1"));
    if (first != nullptr && first->IsSelected()) {
      Close(1);
    } else if (second != nullptr && second->IsSelected()) {
      Close(2);
    }
    return;  // nothing chosen: the box stays open
  }
  if (name == QLatin1String("third_btn")) return;  // this box has no third button
  CDialogBase::OnClick(msg);
}
