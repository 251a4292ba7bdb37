#include "ui/kit/ButtonUI.h"

CButtonUI::CButtonUI(QWidget* parent) : QPushButton(parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

void CButtonUI::focusInEvent(QFocusEvent* e) {
  QPushButton::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CButtonUI::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}
