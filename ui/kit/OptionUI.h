#pragma once

#include <QCheckBox>
#include <QRadioButton>

#include "ui/kit/ButtonUI.h"

// A two-state button that the user's click toggles. Options sharing a "group" name within one
// window are exclusive: selecting one deselects the others, and clicking the selected one keeps
// it selected. A click raises "selectchanged" (when the state changed) then "click".
// With "autoSelect" false (a layout property) a click raises only "click" and the state is the
// program's alone: the channel selectors, where the current channel and its link partner are
// selected together.
// To a screen reader an option is a toggle button, a grouped one a radio button (the layout's
// "accRole" may say otherwise).
class COptionUI : public CButtonUI {
  Q_OBJECT
 public:
  explicit COptionUI(QWidget* parent = nullptr);

  QString GetGroup() const;
  void SetGroup(const QString& group);
  bool IsAutoSelect() const;
  void SetAutoSelect(bool on);
  // Sets the state as the program's choice. Group peers it deselects raise "selectchanged"
  // only when notify is set, as this one does.
  void Selected(bool selected, bool notify = false) override;

 protected:
  ButtonRole DefaultRole() const override;
  void nextCheckState() override;

 private:
  void ClearGroupPeers(bool notify);
};

// A check box; the same notifications as an option, never grouped.
class CCheckBoxUI : public QCheckBox, public CControlUI {
  Q_OBJECT
 public:
  explicit CCheckBoxUI(QWidget* parent = nullptr);

  bool IsSelected() const override { return isChecked(); }
  void Selected(bool selected, bool notify = false) override;
  bool Activate() override;
  void SetCheck(bool check, bool notify = false) { Selected(check, notify); }
  bool GetCheck() const { return isChecked(); }

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void nextCheckState() override;
  void ShowText(const QString& resolved) override { QCheckBox::setText(resolved); }
  QString WidgetText() const override { return QCheckBox::text(); }
};

// A radio button: one of the choices that share its container. A click on an unchosen one
// chooses it and raises "selectchanged" then "click"; a click on the chosen one raises only
// "click". The program's Selected is silent unless asked.
class CRadioUI : public QRadioButton, public CControlUI {
  Q_OBJECT
 public:
  explicit CRadioUI(QWidget* parent = nullptr);

  bool IsSelected() const override { return isChecked(); }
  void Selected(bool selected, bool notify = false) override;
  bool Activate() override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void nextCheckState() override;
  void ShowText(const QString& resolved) override { QRadioButton::setText(resolved); }
  QString WidgetText() const override { return QRadioButton::text(); }
};
