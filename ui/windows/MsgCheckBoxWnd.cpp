/*
 * Two choice controls drive one confirm button: Chosen reads their selected state, and InitWindow
 * and Notify carry the result over to confirm_btn. OnClick reads the two controls again to pick
 * the close code, and hands every button but confirm_btn and third_btn to the base class.
 */
#include "ui/windows/MsgCheckBoxWnd.h"

#include "ui/kit/OptionUI.h"

void CMsgCheckBoxWnd::SetMsg(const QString& text) {
  SetTextOf(QStringLiteral("MessageText"), text);
  // The new text may need a different size, so the layout is told to ask for it again.
  if (CControlUI* c = FindControl(QStringLiteral("MessageText"))) c->GetWidget()->updateGeometry();
}

void CMsgCheckBoxWnd::SetChoices(const QString& first, const QString& second) {
  // Both captions are set or neither: one empty string leaves the pair as it was.
  if (first.isEmpty() || second.isEmpty()) return;
  SetTextOf(QStringLiteral("check_box_0"), first);
  SetTextOf(QStringLiteral("check_box_1"), second);
}

void CMsgCheckBoxWnd::InitWindow() {
  CDialogBase::InitWindow();
  if (CControlUI* ok = FindControl(QStringLiteral("confirm_btn"))) ok->SetEnabled(Chosen());
}

bool CMsgCheckBoxWnd::Chosen() const {
  for (const char* name : {"check_box_0", "check_box_1"}) {
    // A control missing from the skin counts as not chosen.
    CControlUI* c = FindControl(QString::fromLatin1(name));
    if (c != nullptr && c->IsSelected()) return true;
  }
  return false;
}

void CMsgCheckBoxWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == QLatin1String(DUI_MSGTYPE_SELECTCHANGED)) {
    // The sender does not matter, since both controls are read afresh.
    if (CControlUI* ok = FindControl(QStringLiteral("confirm_btn"))) ok->SetEnabled(Chosen());
  }
  CDialogBase::Notify(msg);
}

QWidget* CMsgCheckBoxWnd::FocusOnOpen() const {
  // Nothing is chosen yet, so OK cannot take the focus: the first choice does.
  if (QWidget* ok = CDialogBase::FocusOnOpen()) return ok;
  CControlUI* first = FindControl(QStringLiteral("check_box_0"));
  return first != nullptr ? first->GetWidget() : nullptr;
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
