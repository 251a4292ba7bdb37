#pragma once

#include "ui/windows/DialogBase.h"

// The name entry: "name_edt" holds the name; confirm or Enter accepts it (1), cancel and close
// give 0, "third_btn" 2. The edit keeps the keyboard focus.
class CNameMsgWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;
  void SetName(const QString& name);
  QString GetEnteredName() const { return mName; }
  void FocusName();

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_MSG_NAME"); }
  QString GetWindowClassName() const override { return QStringLiteral("NameMsgWnd"); }
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void keyPressEvent(QKeyEvent* e) override;
  QWidget* FocusOnOpen() const override;

 private:
  void Accept();
  QString mName;
};
