/*
 * Brings one firmware image from a chosen path to the processor. Every source of a path ends in
 * TakePath, which updates the field and the file information. BeginUpdate checks the file and asks
 * the user, then goes to StartTransfer directly or by way of StartBackup and BackupDone. One
 * worker serves both jobs in turn and reports by window messages, so HandleMessage continues the
 * sequence on the window's side and Finished ends it. The busy flag covers the time between the
 * worker's end and the handling of its last message, and closing is put off while it is set.
 */
#include "ui/windows/UpdateFwWnd.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "device/ProtocolCodes.h"
#include "device/WindowMessages.h"
#include "firmware/UpgradeImage.h"
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SimpleControls.h"

namespace {

// The backup worker's end; wParam 0.
constexpr uint32_t kBackupDone = 0x7FFF0201;

// Unknown gives an empty key. CheckFile does not pass such a file, and both users of this text ask
// for it only after a passed check.
const char* KindKey(firmware::ImageKind kind) {
  switch (kind) {
    case firmware::ImageKind::Mcu:
      return "${fw_kind_mcu}";
    case firmware::ImageKind::BootLoader:
      return "${fw_kind_bl}";
    case firmware::ImageKind::DspFlash:
      return "${fw_kind_dsp}";
    case firmware::ImageKind::Merged:
      return "${fw_kind_merged}";
    case firmware::ImageKind::Unknown:
      break;
  }
  return "";
}

QString Resolved(const char* key) {
  return LanguageManager::Instance().Resolve(QString::fromLatin1(key));
}

}  // namespace

// The current folder stands in when the system names no documents folder.
CUpdateFwWnd::CUpdateFwWnd(EqualizerManager& eq, QWidget* parent) : CDialogBase(parent), mEq(eq) {
  mBackupFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (mBackupFolder.isEmpty()) mBackupFolder = QDir::currentPath();
}

CUpdateFwWnd::~CUpdateFwWnd() {
  // The backup job writes into mReadout through a pointer, and mReadout, declared after mWorker,
  // is destroyed before it. The worker must therefore have ended before the members go.
  StopWorker();
}

void CUpdateFwWnd::InitWindow() {
  CDialogBase::InitWindow();
  DebugLogA("screen size %d x %d\n", width(), height());
  mEdit = FindControl<CEditUI>(QStringLiteral("file_path_edt"));
  mProgress = FindControl<CProgressUI>(QStringLiteral("progress"));
  if (mProgress != nullptr) {
    // The range matches the percentages that the progress messages carry.
    mProgress->SetMinValue(0);
    mProgress->SetMaxValue(100);
    mProgress->SetValue(0);
  }
  // A path given before the window was created is so far only in mPath; it reaches the field and
  // the information line here.
  if (mEdit != nullptr) mEdit->SetText(mPath);
  ShowFileInfo();
  // The file dialog opens when the user goes into the empty field, not at once with the window.
  if (CControlUI* b = FindControl(QStringLiteral("file_btn"))) b->GetWidget()->setFocus(Qt::OtherFocusReason);
}

void CUpdateFwWnd::SetFilePath(const QString& path) {
  TakePath(path);
}

QStringList CUpdateFwWnd::FileFilters() {
  // Images keep the built-in names only by habit: any prefix and any case will do, and the
  // file itself is checked once chosen.
  QStringList images;
  // Joined, this gives "*.bin *.BIN *.Bin", for dialogs whose name matching depends on case.
  for (const char* ext : {"bin", "BIN", "Bin"}) images << QStringLiteral("*.%1").arg(QLatin1String(ext));
  return {QStringLiteral("%1 (%2)").arg(Resolved("${update_filter_images}"), images.join(QLatin1Char(' '))),
          QStringLiteral("%1 (*)").arg(Resolved("${update_filter_all}"))};
}

// The path is cut to 519 characters, and the cut text is written back to the field, so the user
// sees the path that will be used. The controls may still be missing here, which is why each is
// tested.
void CUpdateFwWnd::TakePath(const QString& path) {
  mPath = path.left(kMaxPath - 1);
  // A file is chosen now: the request to choose one is stale.
  CControlUI* tips = FindControl(QStringLiteral("update_tips"));
  // The comparison is with the key, not its translation, because BeginUpdate sets the tip as a
  // key. Other tips, such as the outcome of an earlier update, are left alone.
  if (!mPath.isEmpty() && tips != nullptr && tips->GetText() == QLatin1String("${update_no_file}")) SetTips(QString());
  if (mEdit != nullptr && mEdit->GetText() != mPath) mEdit->SetText(mPath);
  ShowFileInfo();
}

void CUpdateFwWnd::ChooseFile() {
  // The file dialog runs its own event loop, in which a focus or click notification can arrive
  // here again; the flag keeps a second dialog from opening.
  if (mChoosing) return;
  mChoosing = true;
  QString path;
  if (mChooser) {
    path = mChooser();
  } else {
    // Qt separates the filters in one string by two semicolons.
    path = QFileDialog::getOpenFileName(this, QString(), QDir::currentPath(), FileFilters().join(QStringLiteral(";;")));
  }
  mChoosing = false;
  // An empty result means the user cancelled, and the earlier path stays.
  if (path.isEmpty()) return;
  DebugLogA("Upg_GetOpenFileName %s ok\n", path.toUtf8().constData());
  TakePath(path);
}

// An empty path gives the defaults: not ok, kind Unknown, size 0. The result depends on the model
// of the linked device as well as on the file, so BeginUpdate checks again instead of keeping an
// earlier answer.
CUpdateFwWnd::FileCheck CUpdateFwWnd::CheckFile() const {
  FileCheck c;
  if (mPath.isEmpty()) return c;
  const std::string path = mPath.toStdString();
  c.kind = firmware::ImageKindOfPath(path);
  const QFileInfo info(mPath);
  // A folder or a missing file counts as size 0.
  c.size = info.isFile() ? static_cast<uint64_t>(info.size()) : 0;
  // The loaders' own checks, on the file alone: a file they refuse never reaches the processor.
  const uint8_t model = mEq.Link().GetDeviceProfile().model;
  // The loaded images serve the check only and are dropped on return; StartTransfer passes the
  // path on, not the data.
  firmware::FirmwareImage a, b;
  switch (c.kind) {
    case firmware::ImageKind::Mcu:
    case firmware::ImageKind::BootLoader:
      c.ok = firmware::LoadMcuImage(path, model, a) == firmware::LOAD_OK;
      break;
    case firmware::ImageKind::DspFlash:
      c.ok = firmware::LoadDspImage(path, model, a) == firmware::LOAD_OK;
      break;
    case firmware::ImageKind::Merged:
      c.ok = firmware::LoadMergedFile(path, model, a, b) == firmware::LOAD_OK;
      break;
    case firmware::ImageKind::Unknown:
      break;
  }
  return c;
}

void CUpdateFwWnd::ShowFileInfo() {
  CControlUI* info = FindControl(QStringLiteral("file_info"));
  if (info == nullptr) return;
  if (mPath.isEmpty()) {
    info->SetText(QString());
    return;
  }
  const FileCheck c = CheckFile();
  info->SetText(c.ok ? screen_text::Formatted(Resolved("${update_file_info}"),
                                              {Resolved(KindKey(c.kind)), QString::number(c.size)})
                     : Resolved("${update_file_refused}"));
}

void CUpdateFwWnd::SetTips(const QString& text) {
  if (CControlUI* c = FindControl(QStringLiteral("update_tips"))) c->SetText(text);
}

// The close and cancel buttons are included, so during work a close request has to come from
// outside these controls; closeEvent handles that case.
void CUpdateFwWnd::SetControlsEnabled(bool enabled) {
  for (const char* name : {"closebtn", "cancel_btn", "file_btn", "update_btn", "file_path_edt"}) {
    if (CControlUI* c = FindControl(QLatin1String(name))) c->SetEnabled(enabled);
  }
}

void CUpdateFwWnd::BeginUpdate() {
  DebugLogA("CUpdateFwWnd::BeginUpdate\n");
  if (IsBusy() || !mEq.Link().IsDeviceOpen()) return;
  // Text typed but not yet confirmed by Return or by leaving the field is taken now, so the file
  // checked and sent is the one in view.
  if (mEdit != nullptr && mEdit->GetText() != mPath) TakePath(mEdit->GetText());
  if (mPath.isEmpty()) {
    SetTips(QStringLiteral("${update_no_file}"));
    return;
  }
  const FileCheck c = CheckFile();
  if (!c.ok) {
    DebugLogA("firmware file refused: %s\n", mPath.toUtf8().constData());
    SetTips(QStringLiteral("${load_fw_fail}"));
    SetControlsEnabled(true);
    return;
  }
  platform::Dialogs* dialogs = mEq.GetDialogs();
  // Without dialogs there is nobody to confirm, so nothing is started.
  if (dialogs == nullptr) return;
  const QString confirm = screen_text::Formatted(
      Resolved("${update_confirm}"), {Resolved(KindKey(c.kind)), QFileInfo(mPath).fileName(), QString::number(c.size)});
  // Only the answer 1 goes on. The next question differs: there, any answer other than 1 starts
  // the transfer without a backup.
  if (dialogs->Ask(GetHWND(), "${tips}", confirm.toStdString()) != 1) return;
  if (dialogs->Ask(GetHWND(), "${tips}", "${update_backup_ask}") == 1) {
    StartBackup();
  } else {
    StartTransfer();
  }
}

// Reads the whole device on the worker; the file is written later by BackupDone. If the folder
// cannot be made, this is only logged, and the failed write then stops the update.
void CUpdateFwWnd::StartBackup() {
  mBusy = true;
  mBackingUp = true;
  SetControlsEnabled(false);
  SetTips(QStringLiteral("${update_backup_running}"));
  // The name carries the time to the second, so backups started in different seconds do not
  // overwrite each other.
  mBackupPath = QDir(mBackupFolder)
                    .filePath(QStringLiteral("tavrin-backup-%1.wpf")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
  // The documents folder of a fresh account may not exist yet.
  if (!QDir().mkpath(mBackupFolder)) DebugLogA("cannot make the folder %s\n", mBackupFolder.toUtf8().constData());
  DebugLogA("backup before the update to %s\n", mBackupPath.toUtf8().constData());
  const platform::WindowHandle me = GetHWND();
  EqualizerManager* eq = &mEq;
  auto* readout = &mReadout;
  // The job ignores the stop flag it is given, so Cancel alone does not end the reading; stopping
  // also takes AbandonSequences. The message is posted last, when the readout is complete, and
  // mReadout belongs to the worker until BackupDone has joined it.
  mWorker.Start([eq, readout, me](const std::atomic<bool>&) {
    *readout = eq->Session().ReadWholeDevice();
    platform::PostMessage(me, kBackupDone, 0, 0);
  });
}

void CUpdateFwWnd::BackupDone() {
  // The message can arrive while the thread is still ending. Joining first makes the readout ready
  // to use and frees the worker for the transfer.
  mWorker.Join();
  mBackingUp = false;
  if (mClosePending) {
    // Closed during the backup: nothing half-read is written, nothing is flashed.
    mEq.ResumeSequences();
    mBackupPath.clear();
    // Cleared before Close, because closeEvent refuses to close while IsBusy is true.
    mBusy = false;
    Close(0);
    return;
  }
  const bool written = mEq.Session().WriteWholeDeviceFile(mBackupPath.toStdString(), mReadout);
  if (!written) {
    // Nothing is flashed without the backup the user asked for; a second try may go without.
    mBackupPath.clear();
    mBusy = false;
    SetControlsEnabled(true);
    SetTips(QStringLiteral("${update_backup_fail}"));
    return;
  }
  if (CControlUI* c = FindControl(QStringLiteral("backup_info")))
    c->SetText(screen_text::Formatted(Resolved("${update_backup_saved}"), {QDir::toNativeSeparators(mBackupPath)}));
  StartTransfer();
}

void CUpdateFwWnd::StartTransfer() {
  // Checked again, since the link may have closed during the questions or the backup. After a
  // backup the busy flag is still set and the controls are disabled, so both are undone here.
  if (!mEq.Link().IsDeviceOpen()) {
    mBusy = false;
    SetControlsEnabled(true);
    return;
  }
  mBusy = true;
  // Nothing queued may go out between two blocks.
  mEq.Link().DisableCmdQueue();
  SetTips(QStringLiteral("${loading_fw}"));
  if (mProgress != nullptr) mProgress->SetValue(0);
  SetControlsEnabled(false);
  // Progress and outcome come back to this window as messages, handled in HandleMessage.
  mWorker.StartTransfer(mEq.Link(), mPath.toStdString(), GetHWND(), 0, L"update");
}

// Common end of every transfer, whether it succeeded, failed, was cancelled or did not start. If
// the upgrade state is no longer idle, the command queue stays disabled here.
void CUpdateFwWnd::Finished() {
  mWorker.Join();
  mBusy = false;
  SetControlsEnabled(true);
  // A processor the update never reached (the file or the start was refused) keeps working as
  // before: its edits may go out again.
  if (mEq.State() == EqualizerManager::ConnectState::kConnected && mEq.Link().IsDeviceReachable() &&
      mEq.Link().GetUpgradeState() == device::UPG_IDLE)
    mEq.Link().EnableCmdQueue();
  // The close held back by closeEvent is carried out now that the busy flag is clear.
  if (mClosePending) Close(0);
}

// Blocks the caller until the worker has ended. Join is also called when nothing runs, to collect
// a thread that has already finished.
void CUpdateFwWnd::StopWorker() {
  if (!mWorker.Running()) {
    mWorker.Join();
    return;
  }
  mWorker.Cancel();
  if (mBackingUp) mEq.AbandonSequences();
  mWorker.Join();
  // Sequences are resumed only after the join; earlier, the backup could carry on reading.
  if (mBackingUp) mEq.ResumeSequences();
  mBackingUp = false;
  mBusy = false;
}

void CUpdateFwWnd::HandleMessage(platform::Message& msg, bool& handled) {
  switch (msg.id) {
    case device::WM_UPGRADE_PROGRESS: {
      const int p = static_cast<int>(msg.wParam);
      SetTips(QStringLiteral("%1%").arg(p));
      if (mProgress != nullptr) mProgress->SetValue(p);
      handled = true;
      break;
    }
    case device::WM_UPGRADE_FINISHED:
      SetTips(QStringLiteral("${update_ok}"));
      if (mProgress != nullptr) mProgress->SetValue(100);
      Finished();
      handled = true;
      break;
    case device::WM_UPGRADE_FAILED:
      // A wParam of 1 means the transfer was cancelled; other values are shown as a failure.
      SetTips(msg.wParam == 1 ? QStringLiteral("${update_cancelled}") : QStringLiteral("${update_fail}"));
      Finished();
      handled = true;
      break;
    case device::WM_UPGRADE_START_FAILED:
      SetTips(QStringLiteral("${load_fw_fail}"));
      Finished();
      handled = true;
      break;
    case kBackupDone:
      BackupDone();
      handled = true;
      break;
    default:
      break;
  }
}

void CUpdateFwWnd::Notify(TNotifyUI& msg) {
  if (msg.pSender != nullptr && msg.pSender->GetName() == QLatin1String("file_path_edt")) {
    const QString& type = msg.sType;
    if (type == QLatin1String(DUI_MSGTYPE_SETFOCUS) && mPath.isEmpty() && mEdit != nullptr &&
        mEdit->GetText().isEmpty() && !mAutoChosen) {
      // Once: a dialog the user cancelled must not come back each time the field is focused.
      mAutoChosen = true;
      ChooseFile();
    } else if (type == QLatin1String(DUI_MSGTYPE_RETURN) || type == QLatin1String(DUI_MSGTYPE_KILLFOCUS)) {
      // Leaving the field with its text unchanged does not check the file again.
      if (mEdit != nullptr && mEdit->GetText() != mPath) TakePath(mEdit->GetText());
    }
  }
  CDialogBase::Notify(msg);
}

void CUpdateFwWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName();
  if (name == QLatin1String("file_btn")) {
    ChooseFile();
    return;
  }
  if (name == QLatin1String("update_btn")) {
    BeginUpdate();
    return;
  }
  CDialogBase::OnClick(msg);
}

void CUpdateFwWnd::closeEvent(QCloseEvent* e) {
  if (IsBusy()) {
    // The window stays until its worker has ended: the block in flight finishes, then the
    // worker's last message closes the window.
    DebugLogA("update window closing: the update stops after the current block\n");
    // BackupDone and Finished look at this flag and close the window; a pending close also keeps a
    // finished backup from leading to a transfer.
    mClosePending = true;
    mWorker.Cancel();
    // Reaches the backup's reading, which Cancel does not; BackupDone resumes the sequences
    // afterwards.
    if (mBackingUp) mEq.AbandonSequences();
    SetTips(QStringLiteral("${update_cancelling}"));
    e->ignore();
    return;
  }
  CDialogBase::closeEvent(e);
}
