#pragma once

#include <QPushButton>

#include "ui/kit/ControlUI.h"

// A push button; a click raises "click". It keeps a selected (checked) state that only the
// program sets: a speaker icon in focus, the connect button while connected.
class CButtonUI : public QPushButton, public CControlUI {
  Q_OBJECT
 public:
  explicit CButtonUI(QWidget* parent = nullptr);

  bool IsSelected() const override { return isChecked(); }
  void Selected(bool selected, bool notify = false) override;
  bool Activate() override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // A click leaves the state alone.
  void nextCheckState() override {}
  void ShowText(const QString& resolved) override { QPushButton::setText(resolved); }
  QString WidgetText() const override { return QPushButton::text(); }
  // Sets the state without a notification.
  void SetCheckedQuietly(bool selected);
};
