#pragma once

#include <QStringList>

#include <QString>
#include <functional>
#include <string>

#include "firmware/UpgradeImage.h"
#include "flows/TuningSession.h"
#include "ui/windows/DialogBase.h"
#include "ui/windows/UpdateWorker.h"

class EqualizerManager;
class CEditUI;
class CProgressUI;
class QCloseEvent;

// The user's firmware update: one image file, chosen in the dialog or typed, checked and shown
// (kind and size) before anything reaches the processor; a whole-device backup offered before
// the transfer; then the transfer on a worker with its progress. The window outlives its
// worker: a close while it runs cancels it after the block in flight and closes once it ended.
class CUpdateFwWnd : public CDialogBase {
  Q_OBJECT
 public:
  // What the file dialog offers.
  // The Browse dialog's filters: firmware images (any name, any case of ".bin"), then all files.
  static QStringList FileFilters();
  static constexpr int kMaxPath = 520;

  explicit CUpdateFwWnd(EqualizerManager& eq, QWidget* parent = nullptr);
  ~CUpdateFwWnd() override;

  // A file chosen before the window opens (shown in the field, checked at once).
  void SetFilePath(const QString& path);
  QString FilePath() const { return mPath; }
  // Where the backup before an update is written (the documents folder by default).
  void SetBackupFolder(const QString& folder) { mBackupFolder = folder; }
  // The file dialog; tests put their own choice here. Returns the chosen path or empty.
  void SetFileChooser(std::function<QString()> chooser) { mChooser = std::move(chooser); }

  void BeginUpdate();
  // The transfer (or the backup before it) is at work.
  bool IsBusy() const { return mWorker.Running() || mBusy; }
  // Stops the worker after its current step and waits for it (the main window closing).
  void StopWorker();
  // The backup written before the last update; empty when none was.
  const QString& BackupPath() const { return mBackupPath; }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_UPDATE_FW"); }
  QString GetWindowClassName() const override { return QStringLiteral("UpdateFwWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  struct FileCheck {
    bool ok = false;
    firmware::ImageKind kind = firmware::ImageKind::Unknown;
    uint64_t size = 0;
  };
  void ChooseFile();
  void TakePath(const QString& path);
  FileCheck CheckFile() const;
  void ShowFileInfo();
  void StartBackup();
  void BackupDone();
  void StartTransfer();
  void SetControlsEnabled(bool enabled);
  void SetTips(const QString& text);
  void Finished();

  EqualizerManager& mEq;
  QString mPath;
  QString mBackupFolder;
  QString mBackupPath;
  std::function<QString()> mChooser;
  CEditUI* mEdit = nullptr;
  CProgressUI* mProgress = nullptr;
  UpdateWorker mWorker;
  tuning::TuningSession::WholeDeviceReadout mReadout;
  bool mBusy = false;
  bool mClosePending = false;
  bool mChoosing = false;
  bool mAutoChosen = false;
  bool mBackingUp = false;
};
