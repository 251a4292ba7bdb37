// Connecting, the read-out worker, disconnecting and hot-plug.
#include <QTimer>
#include <cstdio>

#include "device/ProtocolCodes.h"
#include "device/WindowMessages.h"
#include "firmware/ForceUpdateFiles.h"
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/WindowImplBase.h"

bool EqualizerManager::UpgradeOwnsDevice() const {
  // The upgrade state alone leaves gaps: a plug-in posted while the processor restarted into
  // its update mode may arrive once the blocks flow, and closing the link then would cut the
  // transfer. While a worker runs, it alone decides.
  if (mWindows != nullptr && mWindows->IsUpdateRunning()) return true;
  return device::UpgradeInProgress(mLink.GetUpgradeState());
}

void EqualizerManager::SetConnectButton(ConnectState state) {
  mState = state;
  CButtonUI* b = mC.connect;
  if (b == nullptr) return;
  switch (state) {
    case ConnectState::kNotConnected:
      b->SetText(QStringLiteral("${btn_disconnected}"));
      b->Selected(false);
      b->setStyleSheet(
          QStringLiteral("*:enabled { color: #%1; }").arg(kDisconnectedColour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
      break;
    case ConnectState::kConnecting:
      // Check state and colour stay as they were.
      b->SetText(QStringLiteral("${btn_connecting}"));
      break;
    case ConnectState::kConnected:
      b->SetText(QStringLiteral("${btn_connected}"));
      b->Selected(true);
      b->setStyleSheet(
          QStringLiteral("*:enabled { color: #%1; }").arg(kConnectedColour & 0xFFFFFF, 6, 16, QLatin1Char('0')));
      break;
  }
  b->update();
}

void EqualizerManager::ConnectDevice(bool showFailure) {
  // An upgrade owns the device.
  if (UpgradeOwnsDevice()) return;
  // A link left open on a processor that went away (it restarted after an update) is no
  // connection to toggle: it is closed and the processor opened afresh.
  if (mLink.IsDeviceOpen() && !mLink.IsDeviceReachable()) {
    StopReadOut();
    mLink.CloseHIDDevice(false);
  }
  // The button toggles.
  if (mLink.IsDeviceOpen()) {
    DisconnectDevice();
    return;
  }
  // A read-out that ended by itself is still to be joined.
  StopReadOut();
  mLink.OpenHIDDevice();
  if (mLink.IsDeviceOpen()) {
    if (mWindows != nullptr) {
      mWindows->CloseUpdateWindow();
      mWindows->CloseMixerWindow();
    }
    DebugLog(L"Connect OK！\n");
    SetConnectButton(ConnectState::kConnecting);
    if (mSession.ForceUpdating() && mWindows != nullptr && mWindows->IsForceUpdateWindowOpen()) {
      // The processor came back after the first image of a forced update.
      SetConnectButton(ConnectState::kConnected);
      mWindows->ContinueForceUpdate();
      return;
    }
    StartReadOut();
    return;
  }
  DebugLog(L"Can not conect usb devices, please connect devices again!\n");
  // A processor that is there but may not be opened by this user is no plugging problem: say so,
  // also on the silent attempts, since nothing the user plugs will change it.
  const std::string denied = mLink.Transport().DeniedNode();
  if (!denied.empty()) {
    DebugLogA("%s may not be opened by this user: the access rule is missing\n", denied.c_str());
    if (mDialogs != nullptr)
      mDialogs->ShowMsg(mHandle, "${tips}", "${device_no_permission}", {"${confirm}", "", ""}, 1);
  } else if (showFailure && mDialogs != nullptr) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${device_connect_fail}", {"${confirm}", "", ""}, 1);
  }
  SetConnectButton(ConnectState::kNotConnected);
  ++mAttemptsEnded;
}

void EqualizerManager::StartReadOut() {
  // A read-out that ended by itself is still to be joined.
  StopReadOut();
  // Edits made while the read-out runs must not reach the processor.
  mLink.DisableCmdQueue();
  platform::PostMessage(mHandle, device::WM_SHOW_LOADING, 0, 0);
  ++mReadOutCount;
  ResumeSequences();
  mReadOutRunning = true;
  mReadOut = std::jthread([this] {
    mSession.ReadOut();
    mReadOutRunning = false;
  });
}

void EqualizerManager::ReadDeviceAgain() {
  if (UpgradeOwnsDevice() || !mLink.IsDeviceOpen() || mReadOutRunning) return;
  DebugLog(L"read the processor again\n");
  StartReadOut();
}

void EqualizerManager::AbandonSequences() {
  mCancel = true;
  mPump.Abandon();
}

void EqualizerManager::ResumeSequences() {
  mCancel = false;
  mPump.Resume();
}

void EqualizerManager::StopReadOut() {
  if (!mReadOut.joinable()) return;
  // Stops between two exchanges; a wait for the UI thread (this thread) ends at once.
  AbandonSequences();
  mReadOut.join();
  mReadOut = std::jthread();
  ResumeSequences();
}

void EqualizerManager::DisconnectDevice() {
  if (UpgradeOwnsDevice()) return;
  if (mWindows != nullptr) mWindows->CloseMixerWindow();
  // The read-out is told to stop first; closing the link ends its exchange at once.
  AbandonSequences();
  mSession.CloseLink();
  StopReadOut();
  StopWork();
  // Later work starts afresh.
  ResumeSequences();
  SetConnectButton(ConnectState::kNotConnected);
  Model().live.model = -1;
  ++mAttemptsEnded;
}

void EqualizerManager::ShowConnectedState(const tuning::Curves* curves) {
  if (curves != nullptr) mCurves = *curves;
  if (UpgradeOwnsDevice() || !mLink.IsHandshakeOk()) {
    ++mAttemptsEnded;
    return;
  }
  // Another model is never shown as connected, whichever of its messages comes first.
  if (!mLink.IsDeviceOpen() || Model().live.model != tuning::kSupportedModel) {
    DisconnectDevice();
    return;
  }
  SetConnectButton(ConnectState::kConnected);
  mLink.EnableCmdQueue();
  if (curves == nullptr) mCurves = tuning::ComputeCurvesOf(Model().live);
  UpdateEqualizer(-1);
  // Queries that went unanswered even when asked again leave their controls as they were: the
  // user must not take those values for the processor's.
  if (!mSession.MissingQueries().empty()) ShowReadOutIncomplete();
  // The read-out judges the version on its own thread, possibly before the handshake's reply is
  // in the model; here it is. Asked twice, the forced update runs once.
  if (tuning::IsFirmwareTooOld(Model().live.mainVersion, Model().live.slaveVersion) && !mSession.ForceUpdating())
    platform::PostMessage(mHandle, device::WM_FORCE_UPDATE, 0, 0);
  ++mAttemptsEnded;
}

void EqualizerManager::ShowReadOutIncomplete() {
  for (const std::string& q : mSession.MissingQueries()) DebugLogA("not read from the processor: %s\n", q.c_str());
  if (mWindow == nullptr || mDialogs == nullptr) return;
  QTimer::singleShot(0, mWindow, [this] {
    mDialogs->ShowMsg(mHandle, "${tips}", "${readout_incomplete}", {"${confirm}", "", ""}, 1);
  });
}

void EqualizerManager::ConnectFailed() {
  ++mAttemptsEnded;
}

void EqualizerManager::DevicePlugOut() {
  DebugLog(L"DevicePlugOut\n");
  if (UpgradeOwnsDevice()) {
    DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
    return;
  }
  DisconnectDevice();
  if (!mSession.ForceUpdating()) ShowPlugOutMessage();
}

void EqualizerManager::ShowPlugOutMessage() {
  if (mWindow == nullptr || mDialogs == nullptr) return;
  // Shown from a later turn of the event loop, so that the device notification returns at once;
  // dialogs live on the UI thread only.
  QTimer::singleShot(0, mWindow, [this] {
    DebugLog(L"DisconnectMsgThread start!\n");
    mDialogs->ShowMsg(mHandle, "${tips}", "${device_plugout}", {"${confirm}", "", ""}, 1);
    DebugLog(L"DisconnectMsgThread end!\n");
  });
}

void EqualizerManager::DevicePlugin() {
  DebugLog(L"DevicePlugin\n");
  if (UpgradeOwnsDevice()) {
    DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
    return;
  }
  ConnectDevice(false);
}

void EqualizerManager::StartForceUpdate() {
  // One forced update at a time, and one question per read-out: the read-out and the connected
  // state may both ask.
  if (mSession.ForceUpdating() || mForceHandledReadOut == mReadOutCount) return;
  const tuning::TuningProfile& live = Model().live;
  // The read-out judged the version from the model while its replies were still arriving; the
  // replies are in now (they were posted before this message). A current firmware is never
  // offered an update.
  if (!tuning::IsFirmwareTooOld(live.mainVersion, live.slaveVersion) || live.model != tuning::kSupportedModel) {
    DebugLogA("StartForceUpdate: firmware %d.%d of model %d needs no update\n", live.mainVersion, live.slaveVersion,
              live.model);
    return;
  }
  mForceHandledReadOut = mReadOutCount;
  ++mForceUpdatesAsked;
  const QString ask = screen_text::Formatted(LanguageManager::Instance().Resolve(QStringLiteral("${update_tips}")),
                                             {QString::number(live.mainVersion), QString::number(live.slaveVersion),
                                              QString::number(firmware::BuiltInImages::kMainVersion),
                                              QString::number(firmware::BuiltInImages::kSlaveVersion)});
  if (mDialogs == nullptr || mDialogs->Ask(mHandle, "${tips}", ask.toStdString()) != 1) return;
  DebugLog(L"Start force update!\n");
  firmware::ForceUpdateFiles files;
  const int code = files.Prepare(*mImages);
  if (code != 0) {
    DebugLogA("File prepare error. error code %d\n", code);
    char text[64];
    std::snprintf(text, sizeof text, "File prepare error. error code %d", code);
    mDialogs->ShowMsg(mHandle, "${tips}", text, {"${confirm}", "", ""}, 1);
    return;
  }
  mSession.SetForceUpdating(true);
  bool completed = false;
  const int result =
      mWindows != nullptr ? mWindows->RunForceUpdateWindow(files.McuPath(), files.FlashPath(), completed) : 0;
  mSession.SetForceUpdating(false);
  files.Remove();
  DebugLogA("force update ended: result %d, %s\n", result, completed || result == 1 ? "completed" : "not completed");
  // The processor is read again whenever it is there, also after an update the user left
  // half-way: the screen must show what the processor now holds (and firmware that is still
  // old is asked about again).
  if (mLink.IsDeviceReachable()) {
    StartReadOut();
  } else {
    DisconnectDevice();
  }
}
