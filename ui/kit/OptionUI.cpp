#include "ui/kit/OptionUI.h"

#include <QSignalBlocker>
#include <QVariant>

#include "ui/kit/WindowImplBase.h"

COptionUI::COptionUI(QWidget* parent) : QPushButton(parent), CControlUI(this) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QPushButton::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

QString COptionUI::GetGroup() const {
  return property("group").toString();
}
void COptionUI::SetGroup(const QString& group) {
  setProperty("group", group);
}

void COptionUI::nextCheckState() {
  // A user click: a grouped option that is already selected stays selected.
  if (isChecked() && !GetGroup().isEmpty()) return;
  Selected(!isChecked(), true);
}

void COptionUI::Selected(bool selected, bool notify) {
  if (isChecked() == selected) return;
  {
    QSignalBlocker block(this);
    setChecked(selected);
  }
  if (selected) ClearGroupPeers();
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

void COptionUI::ClearGroupPeers() {
  const QString group = GetGroup();
  if (group.isEmpty()) return;
  QWidget* scope = GetManager() != nullptr ? static_cast<QWidget*>(GetManager()) : window();
  for (COptionUI* peer : scope->findChildren<COptionUI*>()) {
    if (peer != this && peer->GetGroup() == group && peer->isChecked()) peer->Selected(false, true);
  }
}

CCheckBoxUI::CCheckBoxUI(QWidget* parent) : QCheckBox(parent), CControlUI(this) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QCheckBox::toggled, this, [this] { Notify(DUI_MSGTYPE_SELECTCHANGED); });
  connect(this, &QCheckBox::clicked, this, [this] { Notify(DUI_MSGTYPE_CLICK); });
}

void CCheckBoxUI::Selected(bool selected, bool notify) {
  if (isChecked() == selected) return;
  QSignalBlocker block(this);
  setChecked(selected);
  if (notify) Notify(DUI_MSGTYPE_SELECTCHANGED);
}

void COptionUI::focusInEvent(QFocusEvent* e) {
  QPushButton::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void COptionUI::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}

void CCheckBoxUI::focusInEvent(QFocusEvent* e) {
  QCheckBox::focusInEvent(e);
  Notify(DUI_MSGTYPE_SETFOCUS);
}

void CCheckBoxUI::focusOutEvent(QFocusEvent* e) {
  QCheckBox::focusOutEvent(e);
  Notify(DUI_MSGTYPE_KILLFOCUS);
}
