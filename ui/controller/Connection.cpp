// Connecting, the read-out worker, disconnecting and hot-plug.
#include <QTimer>
#include <cstdio>

#include "device/ProtocolCodes.h"
#include "device/WindowMessages.h"
#include "firmware/ForceUpdateFiles.h"
#include "platform/Clock.h"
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

void EqualizerManager::RenderConnectButton() {
  CButtonUI* b = mC.connect;
  if (b == nullptr) return;
  switch (mConn.Get()) {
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
  if (mConn.StaleLink()) {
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
  std::string denied;
  const DeviceConnection::Open opened = mConn.OpenLink(&denied);
  if (opened == DeviceConnection::Open::kOpened) {
    if (mWindows != nullptr) {
      mWindows->CloseUpdateWindow();
      mWindows->CloseMixerWindow();
    }
    DebugLog(L"Connect OK！\n");
    mConn.Connecting();
    RenderConnectButton();
    if (mSession.ForceUpdating() && mWindows != nullptr && mWindows->IsForceUpdateWindowOpen()) {
      // The processor came back after the first image of a forced update.
      mConn.ConnectedNow();
      RenderConnectButton();
      mWindows->ContinueForceUpdate();
      return;
    }
    AskAboutOfflineEdits();
    StartReadOut();
    return;
  }
  DebugLog(L"Can not conect usb devices, please connect devices again!\n");
  // A processor that is there but may not be opened by this user is no plugging problem: say so,
  // also on the silent attempts, since nothing the user plugs will change it.
  if (opened == DeviceConnection::Open::kDenied) {
    DebugLogA("%s may not be opened by this user: the access rule is missing\n", denied.c_str());
    if (mDialogs != nullptr)
      mDialogs->ShowMsg(mHandle, "${tips}", "${device_no_permission}", {"${confirm}", "", ""}, 1);
  } else if (showFailure && mDialogs != nullptr) {
    mDialogs->ShowMsg(mHandle, "${tips}", "${device_connect_fail}", {"${confirm}", "", ""}, 1);
  }
  RenderConnectButton();
}

void EqualizerManager::StartReadOut() {
  // A read-out that ended by itself is still to be joined.
  StopReadOut();
  if (mJobs.Busy()) {
    // Another operation holds the one worker: it is stopped, the processor is read afresh.
    StopWork();
  }
  // Edits made while the read-out runs must not reach the processor.
  mLink.DisableCmdQueue();
  platform::PostMessage(mHandle, device::WM_SHOW_LOADING, static_cast<uintptr_t>(Work::kReadOut), 0);
  mConn.ReadOutStarted();
  mWorkWindow = mHandle;
  mJobs.Start(static_cast<int>(Work::kReadOut), [this] {
    const tuning::ConnectResult r = mSession.ReadOut();
    return JobEnd::Of(r == tuning::ConnectResult::kConnected || r == tuning::ConnectResult::kFirmwareTooOld);
  });
}

void EqualizerManager::ReadDeviceAgain() {
  if (UpgradeOwnsDevice() || !mLink.IsDeviceOpen() || ReadOutRunning()) return;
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
  // Stops between two exchanges; a wait for the UI thread (this thread) ends at once.
  if (mJobs.Kind() == static_cast<int>(Work::kReadOut)) mJobs.Stop();
}

void EqualizerManager::DisconnectDevice() {
  if (UpgradeOwnsDevice()) return;
  if (mWindows != nullptr) mWindows->CloseMixerWindow();
  // The read-out is told to stop first; closing the link ends its exchange at once.
  AbandonSequences();
  mSession.CloseLink();
  const Work stopped = StopWork();
  // Later work starts afresh.
  ResumeSequences();
  Model().live.model = -1;
  // From here on, edits are the tool's alone until a processor takes them.
  mConn.Closed(Model().live);
  RenderConnectButton();
  RenderMaster();
  // A whole-device save cut off writes nothing: the user is told so, not only that the
  // processor went away.
  if (stopped == Work::kSaveWhole) mStoppedWholeSave = true;
}

void EqualizerManager::ShowConnectedState(const tuning::Curves* curves) {
  if (curves != nullptr) mCurves = *curves;
  if (UpgradeOwnsDevice() || !mLink.IsHandshakeOk()) {
    mConn.AttemptEnded();
    return;
  }
  // Another model is never shown as connected, whichever of its messages comes first.
  if (!mLink.IsDeviceOpen() || Model().live.model != tuning::kSupportedModel) {
    DisconnectDevice();
    return;
  }
  mConn.ConnectedNow();
  RenderConnectButton();
  mLink.EnableCmdQueue();
  // The processor's settings replaced the tool's: the steps before are gone.
  ClearHistory();
  if (curves == nullptr) mCurves = tuning::ComputeCurvesOf(Model().live);
  UpdateEqualizer(-1);
  RenderMaster();
  if (std::optional<tuning::TuningProfile> pending = mConn.TakePending()) {
    // The edits made offline go to the processor in place of what it held.
    tuning::TuningProfile edited = std::move(*pending);
    const tuning::TuningProfile& read = Model().live;
    edited.model = read.model;
    edited.mainVersion = read.mainVersion;
    edited.slaveVersion = read.slaveVersion;
    Model().live = edited;
    RefreshAllFromProfile();
    if (!StartWork(Work::kPushScene, mHandle, [this] { return JobEnd::Of(mSession.PushLive()); }))
      TellUser("${push_not_started}");
  }
  // Queries that went unanswered even when asked again leave their controls as they were: the
  // user must not take those values for the processor's.
  if (!mSession.MissingQueries().empty()) ShowReadOutIncomplete();
  // The read-out judges the version on its own thread, possibly before the handshake's reply is
  // in the model; here it is. Asked twice, the forced update runs once.
  if (tuning::IsFirmwareTooOld(Model().live.mainVersion, Model().live.slaveVersion) && !mSession.ForceUpdating())
    platform::PostMessage(mHandle, device::WM_FORCE_UPDATE, 0, 0);
  mConn.AttemptEnded();
}

void EqualizerManager::ShowReadOutIncomplete() {
  for (const std::string& q : mSession.MissingQueries()) DebugLogA("not read from the processor: %s\n", q.c_str());
  if (mWindow == nullptr || mDialogs == nullptr) return;
  QTimer::singleShot(0, mWindow, [this] {
    mDialogs->ShowMsg(mHandle, "${tips}", "${readout_incomplete}", {"${confirm}", "", ""}, 1);
  });
}

void EqualizerManager::ConnectFailed() {
  mConn.AttemptEnded();
}

void EqualizerManager::DevicePlugOut() {
  DebugLog(L"DevicePlugOut\n");
  if (UpgradeOwnsDevice()) {
    DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
    return;
  }
  const bool wasThere = mConn.WasThere();
  mStoppedWholeSave = false;
  DisconnectDevice();
  const DeviceConnection::Removal said = mConn.Removed(wasThere, mSession.ForceUpdating(), mStoppedWholeSave);
  mStoppedWholeSave = false;
  switch (said) {
    case DeviceConnection::Removal::kSayNothing:
      break;
    case DeviceConnection::Removal::kRestarting:
      DebugLog(L"the processor restarts as asked\n");
      break;
    case DeviceConnection::Removal::kDisconnected:
      ShowPlugOutMessage("${device_plugout}");
      break;
    case DeviceConnection::Removal::kWholeSaveLost:
      ShowPlugOutMessage("${whole_save_lost}");
      break;
  }
}

void EqualizerManager::ShowPlugOutMessage(const char* text) {
  if (mWindow == nullptr || mDialogs == nullptr) return;
  // Shown from a later turn of the event loop, so that the device notification returns at once;
  // dialogs live on the UI thread only.
  QTimer::singleShot(0, mWindow, [this, text] {
    DebugLog(L"DisconnectMsgThread start!\n");
    mDialogs->ShowMsg(mHandle, "${tips}", text, {"${confirm}", "", ""}, 1);
    DebugLog(L"DisconnectMsgThread end!\n");
  });
}

void EqualizerManager::ExpectRestart() {
  const uint64_t serial = mConn.ExpectRestart();
  if (mWindow == nullptr) return;
  // The processor is back by then or it is not coming back by itself.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::Process().ToReal(kRestartWaitMs));
  QTimer::singleShot(wait, mWindow, [this, serial] {
    if (mConn.RestartWaitRanOut(serial)) TellUser("${restart_no_return}");
  });
}

void EqualizerManager::DevicePlugin() {
  DebugLog(L"DevicePlugin\n");
  switch (mConn.Arrived(UpgradeOwnsDevice())) {
    case DeviceConnection::Arrival::kUpdateOwnsDevice:
      DebugLog(L"sys_upg_status UPG_ENTER or UPG_START\n");
      return;
    case DeviceConnection::Arrival::kKeep:
      // Another processor, or another interface of this one: the tuning under way goes on.
      DebugLog(L"a HID device arrived while connected: nothing changes\n");
      return;
    case DeviceConnection::Arrival::kConnect:
      ConnectDevice(false);
      return;
  }
}

void EqualizerManager::StartForceUpdate() {
  // One forced update at a time, and one question per read-out: the read-out and the connected
  // state may both ask.
  if (mSession.ForceUpdating()) return;
  const tuning::TuningProfile& live = Model().live;
  // The read-out judged the version from the model while its replies were still arriving; the
  // replies are in now (they were posted before this message). A current firmware is never
  // offered an update.
  if (!tuning::IsFirmwareTooOld(live.mainVersion, live.slaveVersion) || live.model != tuning::kSupportedModel) {
    DebugLogA("StartForceUpdate: firmware %d.%d of model %d needs no update\n", live.mainVersion, live.slaveVersion,
              live.model);
    return;
  }
  if (!mConn.TakeForceUpdateQuestion()) return;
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

bool EqualizerManager::HasOfflineEdits() const {
  return mConn.HasOfflineEdits(mSession.Model().live);
}

void EqualizerManager::AskAboutOfflineEdits() {
  mConn.DropPending();
  if (!HasOfflineEdits() || mDialogs == nullptr) return;
  const int answer = mDialogs->ShowMsg(mHandle, "${tips}", "${offline_edits_ask}",
                                       {"${offline_edits_send}", "${offline_edits_read}", ""}, 2);
  DebugLogA("edits made offline: %s\n", answer == 1 ? "sent to the processor" : "replaced by the processor's");
  if (answer == 1) mConn.KeepForSending(Model().live);
}

void EqualizerManager::RenderOfflineState() {
  if (mWindow == nullptr) return;
  if (mBaseTitle.isEmpty()) mBaseTitle = mWindow->windowTitle();
  const bool offline = !mConn.Connected();
  const QString title =
      offline ? QStringLiteral("%1 - %2").arg(mBaseTitle, LanguageManager::Instance().Resolve(QStringLiteral("${offline_state}")))
              : mBaseTitle;
  if (mWindow->windowTitle() != title) mWindow->setWindowTitle(title);
  if (mC.connect != nullptr)
    mC.connect->SetToolTip(offline ? QStringLiteral("${offline_state_tip}") : QString());
}
