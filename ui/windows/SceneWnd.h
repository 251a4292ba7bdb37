#pragma once

#include <QString>

#include "ui/controller/FeatureWindows.h"
#include "ui/windows/DialogBase.h"
#include "ui/windows/ModalLoading.h"

class EqualizerManager;
class CListUI;

// The processor's ten scene slots, for one of three operations fixed when the window opens:
// load a slot into the live settings, save the live settings into a slot under a new name, or
// delete a slot. It asks, names, keeps the controller's scene names up to date and hands the
// exchange to the controller's worker, showing the loading window meanwhile. It stays open after
// an operation, so several can be made in a row.
class CSceneWnd : public CDialogBase {
  Q_OBJECT
 public:
  using Mode = FeatureWindows::SceneListMode;
  static constexpr int kRows = 10;

  CSceneWnd(EqualizerManager& eq, Mode mode, QWidget* parent = nullptr);
  ~CSceneWnd() override;

  Mode GetMode() const { return mMode; }
  // The texts of the mode table and the ten rows; once the window is created.
  void Fill();
  // The text shown in row r (0..9): the slot's number and its name.
  QString RowText(int r) const;
  // What "confirm_btn" and a row's activation do with the selected row.
  void Choose();
  bool IsLoadingShown() const { return mLoading.IsShown(); }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_SENCE_PROFILE"); }
  QString GetWindowClassName() const override { return QStringLiteral("MsgWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  void OnClose() override;
  // The keyboard starts in the list of slots: arrows choose, Enter acts on the row.
  QWidget* FocusOnOpen() const override;

 private:
  void FillList();
  void LoadScene(int n);
  void SaveScene(int n);
  void DeleteScene(int n);
  void ShowLoading();
  void HideLoading();
  void Tell(const QString& text);
  // The current language's text of key with %d and %s filled in order from args.
  static QString Format(const char* key, const QStringList& args);

  EqualizerManager& mEq;
  Mode mMode;
  CListUI* mList = nullptr;
  ModalLoading mLoading;
};

// Opens the scene list over parent in the given mode and runs it; the modal result, -1 when the
// window could not be made.
int OpenSceneWnd(QWidget* parent, EqualizerManager& eq, FeatureWindows::SceneListMode mode);
