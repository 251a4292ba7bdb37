/*
 * Gives options, check boxes and radio buttons one common split between the user and the program.
 * Qt sends a click through nextCheckState before it emits clicked, so a state change is reported
 * ahead of the click; the program goes through Selected, which returns early when nothing changes
 * and notifies only on request. Options enforce their groups themselves by clearing peers, while
 * radio buttons rely on Qt's auto-exclusivity.
 */
#include "ui/kit/OptionUI.h"

#include <QSignalBlocker>
#include <QVariant>

#include "ui/kit/UiThread.h"
#include "ui/kit/WindowImplBase.h"

COptionUI::COptionUI(QWidget* parent) : CButtonUI(parent) {}

QString COptionUI::GetGroup() const {
  return property("group").toString();
}
void COptionUI::SetGroup(const QString& group) {
  setProperty("group", group);
}

bool COptionUI::IsAutoSelect() const {
  // An unset property counts as on, so a layout names it only to switch it off.
  const QVariant v = property("autoSelect");
  return !v.isValid() || v.toBool();
}
void COptionUI::SetAutoSelect(bool on) {
  setProperty("autoSelect", on);
}

ButtonRole COptionUI::DefaultRole() const {
  return GetGroup().isEmpty() ? ButtonRole::kToggle : ButtonRole::kRadio;
}

void COptionUI::nextCheckState() {
  // A user click (or Activate): a grouped option that is already selected stays selected.
  if (!IsAutoSelect()) return;
  if (isChecked() && !GetGroup().isEmpty()) return;
  Selected(!isChecked(), true);
}

void COptionUI::Selected(bool selected, bool notify) {
  CheckUiThread("Selected");
  if (isChecked() == selected) return;
  SetCheckedQuietly(selected);
  // Peers are cleared before this option reports: with A selected, a click on B sets B, clears A
  // and raises A's notice, then B's.
  if (selected) ClearGroupPeers(notify);
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

void COptionUI::ClearGroupPeers(bool notify) {
  const QString group = GetGroup();
  if (group.isEmpty()) return;
  QWidget* scope = GetManager() != nullptr ? static_cast<QWidget*>(GetManager()) : window();
  for (COptionUI* peer : scope->findChildren<COptionUI*>()) {
    // Clearing a peer does not come back here, as only selecting one calls ClearGroupPeers.
    if (peer != this && peer->GetGroup() == group && peer->isChecked()) peer->Selected(false, notify);
  }
}

CCheckBoxUI::CCheckBoxUI(QWidget* parent) : QCheckBox(parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCheckBox::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

void CCheckBoxUI::nextCheckState() {
  // Only the user's click (or Activate) comes here; the program's setChecked stays quiet.
  QCheckBox::nextCheckState();
  Notify(DUI_MSGTYPE_SELECTCHANGED);
}

void CCheckBoxUI::Selected(bool selected, bool notify) {
  CheckUiThread("Selected");
  if (isChecked() == selected) return;
  {
    QSignalBlocker block(this);
    setChecked(selected);
  }
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

bool CCheckBoxUI::Activate() {
  CheckUiThread("Activate");
  // isHidden looks at the control's own state, so one inside a parent that is not shown can still
  // be activated.
  if (!isEnabled() || isHidden()) return false;
  click();
  return true;
}

void CCheckBoxUI::focusInEvent(QFocusEvent* e) {
  QCheckBox::focusInEvent(e);
  HandleFocusIn(e);
}

void CCheckBoxUI::focusOutEvent(QFocusEvent* e) {
  QCheckBox::focusOutEvent(e);
  HandleFocusOut(e);
}

CRadioUI::CRadioUI(QWidget* parent) : QRadioButton(parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QRadioButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

void CRadioUI::nextCheckState() {
  // Without this the chosen button would report a change on every further click.
  if (isChecked()) return;
  QRadioButton::nextCheckState();
  Notify(DUI_MSGTYPE_SELECTCHANGED);
}

void CRadioUI::Selected(bool selected, bool notify) {
  CheckUiThread("Selected");
  if (isChecked() == selected) return;
  {
    QSignalBlocker block(this);
    // Exclusivity would refuse to clear the chosen one; the program may.
    const bool exclusive = autoExclusive();
    // Clearing turns exclusivity off for the moment; selecting leaves it as it was, so that Qt can
    // clear the sibling chosen before.
    setAutoExclusive(selected && exclusive);
    setChecked(selected);
    setAutoExclusive(exclusive);
  }
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

bool CRadioUI::Activate() {
  CheckUiThread("Activate");
  if (!isEnabled() || isHidden()) return false;
  click();
  return true;
}

void CRadioUI::focusInEvent(QFocusEvent* e) {
  QRadioButton::focusInEvent(e);
  HandleFocusIn(e);
}

void CRadioUI::focusOutEvent(QFocusEvent* e) {
  QRadioButton::focusOutEvent(e);
  HandleFocusOut(e);
}
