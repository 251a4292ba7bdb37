/*
 * Runs a firmware update in phases on a worker thread and shows its progress from the messages the
 * worker posts. BeginUpdate moves mPhase one step on and starts the transfer. HandleMessage joins
 * the worker when it ends and records a failure, but does not start the next phase. That is left
 * to ContinueUpdate, called from outside once the processor is back: it repeats a failed image,
 * goes on to the next one, starts the factory reset or ends the run.
 */
#include "ui/windows/ForceUpdateWnd.h"

#include <QCloseEvent>
#include <QFileInfo>

#include "device/WindowMessages.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/SimpleControls.h"

CForceUpdateWnd::CForceUpdateWnd(EqualizerManager& eq, const std::string& mcuPath, const std::string& flashPath,
                                 QWidget* parent)
    : CDialogBase(parent), mEq(eq), mMcuPath(mcuPath), mFlashPath(flashPath) {}

CForceUpdateWnd::~CForceUpdateWnd() {
  // The worker uses the device link and posts to this window's handle, so it must have ended
  // before the window goes.
  StopWorker();
}

void CForceUpdateWnd::InitWindow() {
  CDialogBase::InitWindow();
  DebugLogA("screen size %d x %d\n", width(), height());
  if (CControlUI* c = FindControl(QStringLiteral("mcu_file")))
    c->SetText(QFileInfo(QString::fromStdString(mMcuPath)).fileName());
  if (CControlUI* c = FindControl(QStringLiteral("flash_file")))
    c->SetText(QFileInfo(QString::fromStdString(mFlashPath)).fileName());
  SetBars(0, 0);
}

void CForceUpdateWnd::SetTips(const QString& text) {
  if (CControlUI* c = FindControl(QStringLiteral("update_tips"))) c->SetText(text);
}

void CForceUpdateWnd::SetButtonsEnabled(bool enabled) {
  for (const char* name : {"update_btn", "cancel_btn", "closebtn"}) {
    if (CControlUI* c = FindControl(QLatin1String(name))) c->SetEnabled(enabled);
  }
}

void CForceUpdateWnd::SetBars(int mcu, int flash) {
  if (auto* p = FindControl<CProgressUI>(QStringLiteral("mcu_progress"))) p->SetValue(mcu);
  if (auto* p = FindControl<CProgressUI>(QStringLiteral("flash_progress"))) p->SetValue(flash);
}

void CForceUpdateWnd::BeginUpdate() {
  DebugLogA("CForceUpdateWnd::BeginUpdate\n");
  // A call while a worker runs, or without an open device, changes nothing, not even the phase.
  if (IsBusy() || !mEq.Link().IsDeviceOpen()) return;
  mEq.Link().DisableCmdQueue();
  // On entry mPhase names the step already done: idle leads to the MCU image, kMcu to the DSP
  // image. Any other phase, or an empty path, ends in the message about the file with the phase
  // unchanged.
  if (mPhase == kIdle && !mMcuPath.empty()) {
    mPhase = kMcu;
    SetBars(0, 0);
    SetButtonsEnabled(false);
  } else if (mPhase == kMcu && !mFlashPath.empty()) {
    mPhase = kDsp;
  } else {
    SetTips(QStringLiteral("${update_no_file}"));
    SetBars(0, 0);
    return;
  }
  SetTips(mPhase == kMcu ? QStringLiteral("${update_check_mcu}") : QStringLiteral("${update_check_flash}"));
  StartTransfer(mPhase == kMcu ? mMcuPath : mFlashPath, mPhase);
}

void CForceUpdateWnd::StartTransfer(const std::string& path, int phase) {
  mPhaseFailed = false;
  mWorker.StartTransfer(mEq.Link(), path, GetHWND(),
                        phase == kMcu ? device::WM_UPGRADE_MCU_START : device::WM_UPGRADE_DSP_START, L"force update");
}

void CForceUpdateWnd::ContinueUpdate() {
  DebugLogA("CForceUpdateWnd::ContinueUpdate phase %d\n", mPhase);
  // The worker posts its end before the processor restarts; it is joined here at the latest.
  mWorker.Join();
  if (mPhaseFailed && (mPhase == kMcu || mPhase == kDsp)) {
    // The image did not go through: the processor waits for it again, not for the next one.
    mPhaseFailed = false;
    // BeginUpdate advances from the phase before, so one step back makes it pick the same image: a
    // failed kDsp (2) becomes kMcu (1) and then kDsp again.
    mPhase = mPhase - 1;
    BeginUpdate();
    return;
  }
  if (mPhase == kMcu && !mFlashPath.empty()) {
    BeginUpdate();
    return;
  }
  // Reached after the DSP image, or after the MCU image when there is no DSP file.
  if (mPhase == kMcu || mPhase == kDsp) {
    auto* box = FindControl(QStringLiteral("check_box_facotry"));
    if (box != nullptr && box->IsSelected()) {
      SetTips(QStringLiteral("${update_factory}"));
      ResetMcuFactoryDefault();
      // The run is not complete yet: the phase is now kFactory, and the next call, after that
      // restart, takes the else branch and finishes.
      return;
    }
    SetTips(QStringLiteral("${update_finish}"));
    mCompleted = true;
  } else {
    mCompleted = true;
    if (mPhase == kFactory) SetTips(QStringLiteral("${update_finish}"));
  }
  SetButtonsEnabled(true);
  // Idle again, so another BeginUpdate starts from the MCU image.
  mPhase = kIdle;
}

void CForceUpdateWnd::ResetMcuFactoryDefault() {
  DebugLogA("CForceUpdateWnd::ResetMcuFactoryDefault\n");
  mPhase = kFactory;
  device::DspDevice* link = &mEq.Link();
  const platform::WindowHandle me = GetHWND();
  // The link pointer and the handle are captured by value, so the thread reads no member of the
  // window.
  mWorker.Start([link, me](const std::atomic<bool>& cancel) {
    DebugLog(L"Factory default thread start!\n");
    platform::Clock::Process().SleepMs(kFactoryPauseMs);
    // Cancelling is looked at once, after the pause: a cancel during it prevents the reset but
    // still waits out the rest of the pause.
    if (!cancel.load()) {
      link->MCU_Factory_Default();
      platform::PostMessage(me, device::WM_DEVICE_REBOOT, 0, 0);
    } else {
      // wParam 1 marks a cancel, for which HandleMessage shows a different text than for a
      // failure.
      platform::PostMessage(me, device::WM_UPGRADE_FAILED, 1, 0);
    }
    DebugLog(L"Factory default thread end!\n");
  });
}

void CForceUpdateWnd::StopWorker() {
  mWorker.Cancel();
  mWorker.Join();
}

void CForceUpdateWnd::HandleMessage(platform::Message& msg, bool& handled) {
  // A progress message carries only a number; the phase tells which image and which bar it belongs
  // to.
  const bool flash = mPhase == kDsp;
  switch (msg.id) {
    case device::WM_UPGRADE_PROGRESS: {
      const int p = static_cast<int>(msg.wParam);
      const QString key = flash ? QStringLiteral("${update_progress_flash}") : QStringLiteral("${update_progress_mcu}");
      SetTips(screen_text::Formatted(LanguageManager::Instance().Resolve(key), {QString::number(p)}));
      if (auto* bar =
              FindControl<CProgressUI>(flash ? QStringLiteral("flash_progress") : QStringLiteral("mcu_progress")))
        bar->SetValue(p);
      break;
    }
    case device::WM_UPGRADE_FINISHED:
      mWorker.Join();
      SetTips(flash ? QStringLiteral("${update_reboot_flash}") : QStringLiteral("${update_reboot_mcu}"));
      break;
    case device::WM_UPGRADE_FAILED:
    case device::WM_UPGRADE_START_FAILED:
      mWorker.Join();
      mPhaseFailed = true;
      SetTips(msg.id == device::WM_UPGRADE_START_FAILED ? QStringLiteral("${load_fw_fail}")
              : msg.wParam == 1                         ? QStringLiteral("${update_cancelled}")
                                                        : QStringLiteral("${update_fail}"));
      // The update goes on when the processor comes back; until then the user may still leave.
      for (const char* name : {"cancel_btn", "closebtn"}) {
        if (CControlUI* c = FindControl(QLatin1String(name))) c->SetEnabled(true);
      }
      break;
    case device::WM_UPGRADE_MCU_START:
      SetTips(QStringLiteral("${update_start_mcu}"));
      break;
    case device::WM_UPGRADE_DSP_START:
      SetTips(QStringLiteral("${update_start_flash}"));
      break;
    case device::WM_DEVICE_REBOOT:
      mWorker.Join();
      SetTips(QStringLiteral("${update_factory_reboot}"));
      break;
    default:
      // Leaves before handled is set, so other messages stay unhandled and do not trigger the
      // pending close.
      return;
  }
  handled = true;
  // Completes a close that closeEvent put off. A progress message that arrives while the worker
  // still runs does not get past the second test.
  if (mClosePending && !mWorker.Running()) Close(0);
}

void CForceUpdateWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender->GetName() == QLatin1String("update_btn")) {
    BeginUpdate();
    return;
  }
  CDialogBase::OnClick(msg);
}

void CForceUpdateWnd::closeEvent(QCloseEvent* e) {
  if (IsBusy()) {
    DebugLogA("force update window closing: the update stops after the current block\n");
    // The close is put off, not waited for: this event is refused, and the worker's end message
    // later closes the window with 0 from HandleMessage.
    mClosePending = true;
    mWorker.Cancel();
    SetTips(QStringLiteral("${update_cancelling}"));
    e->ignore();
    return;
  }
  CDialogBase::closeEvent(e);
}
