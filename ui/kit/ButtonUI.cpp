/*
 * Ties a Qt push button to the kit's notifications: a click only notifies, while the selected
 * state changes through Selected, which can notify as well.
 */
#include "ui/kit/ButtonUI.h"

#include <QSignalBlocker>

#include "ui/kit/UiThread.h"

CButtonUI::CButtonUI(QWidget* parent) : QPushButton(parent), CControlUI(this) {
  // Qt ignores setChecked on a button that is not checkable, so the selected state depends on
  // this.
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

ButtonRole CButtonUI::GetButtonRole() const {
  const QString r = property("accRole").toString();
  if (r == QLatin1String("push")) return ButtonRole::kPush;
  if (r == QLatin1String("toggle")) return ButtonRole::kToggle;
  if (r == QLatin1String("radio")) return ButtonRole::kRadio;
  if (r == QLatin1String("check")) return ButtonRole::kCheck;
  return DefaultRole();
}

void CButtonUI::SetButtonRole(ButtonRole role) {
  // Indexed by the enum's value, so the order must match ButtonRole: kRadio is 2 and gives
  // "radio".
  static constexpr const char* kNames[] = {"push", "toggle", "radio", "check"};
  setProperty("accRole", QString::fromLatin1(kNames[static_cast<int>(role)]));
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
  // isHidden looks at the button's own flag, so one inside a hidden parent can still be activated.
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
