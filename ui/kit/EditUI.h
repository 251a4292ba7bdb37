#pragma once

#include <QLineEdit>

#include "ui/kit/ControlUI.h"

// A one-line edit. The tool steps values with it, so besides "setfocus" and "killfocus" it
// raises "valuechangedup" / "valuechangeddown" for the Up and Down keys and the wheel (one step
// per notch of 120 units, however finely a touchpad splits it), "valuechangedleft" /
// "valuechangedright" for plain Left and Right (Shift or Ctrl with them only move the cursor or
// the selection), and "return" for Enter.
class CEditUI : public QLineEdit, public CControlUI {
  Q_OBJECT
 public:
  explicit CEditUI(QWidget* parent = nullptr);

  void SetMaxChar(int n) { setMaxLength(n); }
  void SetReadOnly(bool on) { setReadOnly(on); }

 protected:
  void ShowText(const QString& resolved) override;
  QString WidgetText() const override { return QLineEdit::text(); }
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool mShowing = false;  // our own resolved text is being put on the field
  int mWheelSum = 0;      // wheel units not yet worth a step
};
