#pragma once

#include <QPushButton>

#include "ui/kit/ControlUI.h"

// A push button; raises "click".
class CButtonUI : public QPushButton, public CControlUI {
  Q_OBJECT
 public:
  explicit CButtonUI(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void ShowText(const QString& resolved) override { QPushButton::setText(resolved); }
  QString WidgetText() const override { return QPushButton::text(); }
};
