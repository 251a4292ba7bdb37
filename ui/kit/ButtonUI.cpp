#include "ui/kit/ButtonUI.h"

#include <QSignalBlocker>

#include "ui/kit/UiThread.h"

CButtonUI::CButtonUI(QWidget* parent) : QPushButton(parent), CControlUI(this) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

void CButtonUI::SetCheckedQuietly(bool selected) {
  QSignalBlocker block(this);
  setChecked(selected);
}

void CButtonUI::Selected(bool selected, bool notify) {
  CheckUiThread("Selected");
  if (isChecked() == selected) return;
  SetCheckedQuietly(selected);
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

bool CButtonUI::Activate() {
  CheckUiThread("Activate");
  if (!isEnabled() || isHidden()) return false;
  click();
  return true;
}

void CButtonUI::focusInEvent(QFocusEvent* e) {
  QPushButton::focusInEvent(e);
  HandleFocusIn(e);
}

void CButtonUI::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  HandleFocusOut(e);
}
