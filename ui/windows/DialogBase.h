#pragma once

#include "ui/kit/WindowImplBase.h"

// What the small modal windows share: a frameless pop-up over its parent that applies the
// display scale when it opens and closes on "closebtn" (0), "confirm_btn" (1), "cancel_btn" (0)
// and "third_btn" (2), names compared without regard to case. Enter presses "confirm_btn" (the
// default button, which has the focus when the dialog opens) and Esc acts as "closebtn".
class CDialogBase : public WindowImplBase {
  Q_OBJECT
 public:
  explicit CDialogBase(QWidget* parent = nullptr);
  // Creates the window over parent (centred) with the given window title.
  bool CreateOver(QWidget* parent, const QString& title);

 protected:
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  // Sets a control's text when the control exists and the text is not empty.
  void SetTextOf(const QString& control, const QString& text);
};
