#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include "ui/kit/ControlUI.h"

// A text or picture; "{\n}" in a resolved text breaks the line.
class CLabelUI : public QLabel, public CControlUI {
  Q_OBJECT
 public:
  explicit CLabelUI(QWidget* parent = nullptr) : QLabel(parent), CControlUI(this) {}

 protected:
  void ShowText(const QString& resolved) override { QLabel::setText(resolved); }
  QString WidgetText() const override { return QLabel::text(); }
};

// A progress bar.
class CProgressUI : public QProgressBar, public CControlUI {
  Q_OBJECT
 public:
  explicit CProgressUI(QWidget* parent = nullptr);
  void SetValue(int v) { setValue(v); }
  int GetValue() const { return value(); }
  void SetMinValue(int v) { setMinimum(v); }
  void SetMaxValue(int v) { setMaximum(v); }
};

// A plain box holding other controls (a panel, a place a sub-layout is built into, or the
// stand-in for a control class the window's factory does not make).
class CContainerUI : public QFrame, public CControlUI {
  Q_OBJECT
 public:
  explicit CContainerUI(QWidget* parent = nullptr) : QFrame(parent), CControlUI(this) {}
};
