#pragma once

#include <QString>
#include <functional>

#include "ui/windows/DialogBase.h"

// The waiting window shown while a long exchange runs; its owner closes it (result 1). It says
// what runs, and with a cancel action its Cancel button asks the operation to stop: the window
// stays until the operation has ended and its owner closes it.
class CLoadingWnd : public CDialogBase {
  Q_OBJECT
 public:
  using CDialogBase::CDialogBase;
  // Before Create: the text (a language text such as "${loading_scene_save}") and what Cancel
  // does; without one the button stays hidden.
  void SetText(const QString& text) { mText = text; }
  void SetCancel(std::function<void()> cancel) { mCancel = std::move(cancel); }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_LOADING"); }
  QString GetWindowClassName() const override { return QStringLiteral("LoadingWnd"); }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;

 private:
  QString mText;
  std::function<void()> mCancel;
};
