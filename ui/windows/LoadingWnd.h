#pragma once

#include "ui/windows/DialogBase.h"

// The waiting window shown while a long exchange runs; its owner closes it (result 1).
class CLoadingWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_LOADING"); }
  QString GetWindowClassName() const override { return QStringLiteral("LoadingWnd"); }
};
