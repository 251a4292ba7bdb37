#pragma once

#include "ui/windows/DialogBase.h"

// The message box: a title, a text and one to three buttons.
class CMsgWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;
  void SetTitle(const QString& title) { SetTextOf(QStringLiteral("MessageTitle"), title); }
  void SetMsg(const QString& text) { SetTextOf(QStringLiteral("MessageText"), text); }
  // Button count 1: only "confirm_btn"; 2: also "cancel_btn"; 3: also "third_btn".
  void SetButtons(const QString texts[3], int count);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_MSG"); }
  QString GetWindowClassName() const override { return QStringLiteral("MsgWnd"); }
};
