#pragma once

#include <QCheckBox>
#include <QPushButton>

#include "ui/kit/ControlUI.h"

// A two-state button. Options sharing a "group" name within one window are exclusive: selecting
// one deselects the others, and clicking the selected one keeps it selected. A click raises
// "click" and, when the state changed, "selectchanged".
class COptionUI : public QPushButton, public CControlUI {
  Q_OBJECT
 public:
  explicit COptionUI(QWidget* parent = nullptr);

  QString GetGroup() const;
  void SetGroup(const QString& group);
  bool IsSelected() const override { return isChecked(); }
  // Sets the state as the program's choice; raises "selectchanged" only when notify is set.
  void Selected(bool selected, bool notify = true) override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void ShowText(const QString& resolved) override { QPushButton::setText(resolved); }
  QString WidgetText() const override { return QPushButton::text(); }
  void nextCheckState() override;

 private:
  void ClearGroupPeers();
};

// A check box; the same notifications as an option, never grouped.
class CCheckBoxUI : public QCheckBox, public CControlUI {
  Q_OBJECT
 public:
  explicit CCheckBoxUI(QWidget* parent = nullptr);

  bool IsSelected() const override { return isChecked(); }
  void Selected(bool selected, bool notify = true) override;
  void SetCheck(bool check) { Selected(check, false); }
  bool GetCheck() const { return isChecked(); }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void ShowText(const QString& resolved) override { QCheckBox::setText(resolved); }
  QString WidgetText() const override { return QCheckBox::text(); }
};
