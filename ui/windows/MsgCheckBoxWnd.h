#pragma once

#include "ui/windows/DialogBase.h"

// The choice box: two check boxes; confirming gives 1 for the first, 2 for the second, and stays
// open while neither is selected.
class CMsgCheckBoxWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;
  void SetTitle(const QString& title) { SetTextOf(QStringLiteral("MessageTitle"), title); }
  void SetMsg(const QString& text);
  void SetChoices(const QString& first, const QString& second);

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_CHECKBOX_MSG"); }
  QString GetWindowClassName() const override { return QStringLiteral("MsgCheckBoxWnd"); }
  void OnClick(TNotifyUI& msg) override;
};
