#pragma once

#include "ui/windows/DialogBase.h"

// The choice box: a pair of radio buttons; confirming gives 1 for the first, 2 for the second.
// OK is enabled once one is chosen (and a confirm without a choice still keeps the box open).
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
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  QWidget* FocusOnOpen() const override;

 private:
  bool Chosen() const;
};
