#include "ui/windows/MainWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>

#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "ui/controls/ControlFactory.h"
#include "ui/kit/DisplayScale.h"
#include "ui/kit/EditUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/windows/CompareWnd.h"
#include "ui/windows/FilterReportWnd.h"
#include "ui/windows/FitEqWnd.h"
#include "ui/windows/ForceUpdateWnd.h"
#include "ui/windows/MessageDialogs.h"
#include "ui/windows/SceneWnd.h"
#include "ui/windows/TimeAlignWnd.h"
#include "ui/windows/ToolWindows.h"
#include "ui/windows/UpdateFwWnd.h"
#include "ui/windows/UpdateWindows.h"
#include "ui/windows/WindowMessages.h"

CMainWnd::CMainWnd() : CMainWnd(Options()) {}

namespace {

DeviceBackend BackendFor(const CMainWnd::Options& o) {
  if (o.backend) return o.backend();
  if (o.device.rfind("socket:", 0) == 0) return MakeSocketBackend(o.device.substr(7));
  return MakeHidBackend();
}

}  // namespace

CMainWnd::CMainWnd(Options options) : mOptions(std::move(options)) {
  setWindowFlag(Qt::FramelessWindowHint, true);
  if (mOptions.dialogs != nullptr) {
    mDialogs = mOptions.dialogs;
  } else {
    mOwnDialogs = std::make_unique<QtDialogs>();
    mDialogs = mOwnDialogs.get();
  }
  mBackend = BackendFor(mOptions);
  mEq = std::make_unique<EqualizerManager>(std::move(mBackend.transport), mDialogs);
  mEq->SetFeatureWindows(this);
}

CMainWnd::~CMainWnd() {
  if (mMenu) mMenu->Close();
  // The monitor and the workers end before the window they post to.
  mHotPlug.reset();
  mEq->Shutdown();
  mEq->Link().CloseHIDDevice(true);
}

QString CMainWnd::InstanceLockName() {
  return QStringLiteral("TAVRIN4TO8_%1").arg(QLatin1String(kModelName));
}

QString CMainWnd::ConfigPath() const {
  const QString dir = mOptions.configDir.isEmpty() ? QDir::currentPath() : mOptions.configDir;
  return QDir(dir).filePath(QStringLiteral("config.ini"));
}

int CMainWnd::ReadLanguageSetting() const {
  QSettings ini(ConfigPath(), QSettings::IniFormat);
  // Read as the system reads an INI integer: its leading digits ("1x" is 1), 0 without any.
  return LeadingInt(ini.value(QStringLiteral("config/lan"), QStringLiteral("0")).toString());
}

bool CMainWnd::ReadInstallerSetting() const {
  QSettings ini(ConfigPath(), QSettings::IniFormat);
  return LeadingInt(ini.value(QStringLiteral("config/advanced"), QStringLiteral("0")).toString()) != 0;
}

void CMainWnd::InitWindow() {
  // 1. The output channel rows go into their container.
  if (!BuildSubLayout(QStringLiteral("channel_settings"), QStringLiteral("xml/channel_settings_6in.xml"))) {
    DebugLogA("channel_settings layout missing\n");
  }
  // The keyboard goes through the window as the eye does: the output rows are built last, and
  // the equalizer's many fields would otherwise come before them.
  SetTabOrderByContainers({QStringLiteral("tool_bar"), QStringLiteral("panel_speakers"), QStringLiteral("panel_curve"),
                           QStringLiteral("panel_outputs"), QStringLiteral("panel_eq"), QStringLiteral("title_bar")});
  // 3. Languages, and the one config.ini chooses.
  LanguageManager& lan = LanguageManager::Instance();
  lan.Register(QStringLiteral("cn_zh"), QStringLiteral("lan/lan_cn.xml"));
  lan.Register(QStringLiteral("en"), QStringLiteral("lan/lan_en.xml"));
  lan.SetTextQuery([](const QString&, QString&) { return false; });
  lan.Select(ReadLanguageSetting() != 0 ? QStringLiteral("cn_zh") : QStringLiteral("en"));
  // 4.
  mDpiEdit = FindControl<CEditUI>(QStringLiteral("edt_dpi"));
  // 5. Scale from the widest monitor; the window takes the layout's size at that zoom.
  ApplyDisplayScale(*this);
  const QSize init = GetInitSize();
  const int zoom = GetZoom();
  const MonitorRect widest = DisplayList().Widest();
  resize(init.width() * zoom / 100, init.height() * zoom / 100);
  move(widest.left, widest.top);
  if (mDpiEdit != nullptr) mDpiEdit->SetText(QString::number(GetDPI()));
  // 7. One instance per user session.
  if (!AcquireInstanceLock()) {
    mRefused = true;
    ShowTip("${mutex_tips}");
    QMetaObject::invokeMethod(
        this, [this] { Close(1); }, Qt::QueuedConnection);
    return;
  }
  WatchDisplays();
  // 6 comes after 7 here: a refused instance must not take the controls or the device.
  mEq->InitControls(*this);
  // Undo and redo from the keyboard. A text field being edited takes Ctrl+Z for its own text
  // first (it overrides these window shortcuts while it has the focus).
  const auto shortcut = [this](const QKeySequence& keys, void (EqualizerManager::*fn)()) {
    auto* sc = new QShortcut(keys, this);
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, [this, fn] { (mEq.get()->*fn)(); });
  };
  shortcut(QKeySequence::Undo, &EqualizerManager::Undo);
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EqualizerManager::Redo);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &EqualizerManager::Redo);
  // The controller hides the advanced button; the installer gets it back.
  mInstaller = mOptions.advanced || ReadInstallerSetting();
  if (mInstaller) {
    if (CControlUI* advance = FindControl(QStringLiteral("btn_advance"))) advance->SetVisible(true);
  }
  // 8. A first connection attempt, silent when it fails.
  if (mOptions.connectAtStart) mEq->ConnectDevice(false);
  // 9.
  StartHotPlug();
}

void CMainWnd::StartHotPlug() {
  if (mBackend.makeHotPlug) mHotPlug = mBackend.makeHotPlug(mEq->Link());
  if (!mHotPlug || !mHotPlug->Start(platform::PostDeviceChangeTo(GetHWND()))) {
    DebugLogA("RegisterDeviceNotification\n");
    mHotPlug.reset();
  }
}

void CMainWnd::OnDeviceChange(platform::Message& msg, bool& handled) {
  switch (msg.wParam) {
    case platform::DBT_DEVNODES_CHANGED:
      DebugLogA("Message DBT_DEVNODES_CHANGED\n");
      handled = true;
      return;
    case platform::DBT_DEVICEARRIVAL:
      DebugLogA("Message DBT_DEVICEARRIVAL\n");
      break;
    case platform::DBT_DEVICEREMOVECOMPLETE:
      DebugLogA("Message DBT_DEVICEREMOVECOMPLETE\n");
      break;
    default:
      DebugLogA("Message %d\n", static_cast<int>(msg.wParam));
      return;
  }
  const auto* rec = msg.RecordAs<platform::DeviceChangeRecord>();
  if (rec == nullptr || rec->deviceType != platform::DBT_DEVTYP_DEVICEINTERFACE) return;
  handled = true;
  const std::string& path = rec->path;
  if (path.find("HID") == std::string::npos || path.find("5750") == std::string::npos ||
      path.find("0483") == std::string::npos)
    return;
  // The restart message stays while the processor restarts as the tool asked.
  if (msg.wParam == platform::DBT_DEVICEARRIVAL || !mEq->RestartExpected()) CloseWaitingDialogs();
  if (msg.wParam == platform::DBT_DEVICEARRIVAL)
    mEq->DevicePlugin();
  else
    mEq->DevicePlugOut();
}

void CMainWnd::CloseWaitingDialogs() {
  const QString tips = LanguageManager::Instance().Resolve(QStringLiteral("${tips}"));
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<WindowImplBase*>(w);
    if (dialog == nullptr || dialog == this || !dialog->IsModalRunning()) continue;
    const QString title = dialog->windowTitle();
    if (title == tips || title.compare(QLatin1String("msgwnd"), Qt::CaseInsensitive) == 0) dialog->Close(0);
  }
}

void CMainWnd::WatchDisplays() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
    WatchScreen(s);
    OnDisplayChange();
  });
  connect(app, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChange(); });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { OnDisplayChange(); });
  for (QScreen* s : QGuiApplication::screens()) WatchScreen(s);
}

void CMainWnd::WatchScreen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
}

void CMainWnd::OnDisplayChange() {
  DebugLogA("display changed\n");
  if (!mOptions.restartOnDisplayChange || mRestarting) return;
  mRestarting = true;
  // As a close command: the close steps run first, from the event loop.
  QMetaObject::invokeMethod(
      this, [this] { Close(1); }, Qt::QueuedConnection);
}

bool CMainWnd::AcquireInstanceLock() {
  QString dir = mOptions.lockDir;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  mInstanceLock = std::make_unique<QLockFile>(QDir(dir).filePath(InstanceLockName()));
  mInstanceLock->setStaleLockTime(0);  // only a lock whose process is gone is stale
  if (mInstanceLock->tryLock(0)) return true;
  // Only another holder refuses the start; a lock that cannot be made at all lets the tool run.
  const bool held = mInstanceLock->error() == QLockFile::LockFailedError;
  mInstanceLock.reset();
  return !held;
}

void CMainWnd::ShowTip(const char* text) {
  mDialogs->ShowMsg(GetHWND(), "${tips}", text, {"${confirm}", "", ""}, 1);
}

void CMainWnd::Notify(TNotifyUI& msg) {
  DebugLogA("Notify %s\n", msg.sType.toUtf8().constData());
  if (msg.sType == QLatin1String(DUI_MSGTYPE_CLICK) && msg.pSender != nullptr &&
      msg.pSender->GetName().compare(QLatin1String("minbtn"), Qt::CaseInsensitive) == 0) {
    showMinimized();
    return;
  }
  if (msg.sType != QLatin1String(DUI_MSGTYPE_CLICK)) mEq->OnNotify(msg);
  WindowImplBase::Notify(msg);
}

void CMainWnd::OnClick(TNotifyUI& msg) {
  const QString name = msg.pSender->GetName();
  if (name.compare(QLatin1String("btnDpi"), Qt::CaseInsensitive) == 0) {
    SetScaleFromEdit();
  } else if (name == QLatin1String("btn_option")) {
    mEq->ShowOptionMenu(msg.pSender);
  } else if (name == QLatin1String("btn_scene")) {
    mEq->ShowSceneMenu(msg.pSender);
  } else if (name == QLatin1String("btn_advance")) {
    ShowAdvanceMenu(msg.pSender);
  } else {
    mEq->OnClick(msg);
  }
  WindowImplBase::OnClick(msg);  // closebtn and the kit's other defaults
}

CMenuWnd* CMainWnd::OpenMenu(const QString& file, CControlUI* sender) {
  if (mMenu) mMenu->Close();
  mMenu = std::make_unique<CMenuWnd>();
  if (!mMenu->Init(this, file)) {
    mMenu.reset();
    return nullptr;
  }
  mMenu->ShowAt(sender);
  return mMenu.get();
}

void CMainWnd::ShowAdvanceMenu(CControlUI* sender) {
  // Outside installer mode the controller's menu offers none of its tools.
  mEq->ShowAdvanceMenu(sender);
}

void CMainWnd::HandleMessage(platform::Message& msg, bool& handled) {
  switch (msg.id) {
    case WM_MENUCLICK: {
      const MenuCommand* cmd = msg.RecordAs<MenuCommand>();
      if (cmd != nullptr) OnMenuClick(QString::fromStdString(cmd->szName));
      handled = true;
      break;
    }
    case device::WM_DSP_VALUE:
    case device::WM_MCU_VALUE:
    case device::WM_SCENE_VALUE:
    case device::WM_KTV_VALUE:
      mEq->OnDeviceMessage(msg);
      break;
    case UiReplyPump::kMarker:
    case EqualizerManager::kWorkDone:
      mEq->OnDeviceMessage(msg);
      handled = true;
      break;
    case device::WM_CONNECTED: {
      const auto* rec = msg.RecordAs<tuning::CurvesRecord>();
      mEq->ShowConnectedState(rec != nullptr ? &rec->curves : nullptr);
      break;
    }
    case device::WM_DISCONNECTED:
      mEq->DisconnectDevice();
      break;
    case device::WM_FORCE_UPDATE:
      mEq->StartForceUpdate();
      break;
    case platform::WM_DEVICECHANGE:
      OnDeviceChange(msg, handled);
      break;
    case WM_DEVICE_ABNORMAL:
      ShowTip("${device_status_unnormal}");
      // A processor stuck in its loader is mended by an update: the window follows the message.
      if (mUpdateWnd == nullptr && mForceWnd == nullptr) OpenUpdateWindow();
      break;
    case WM_DEVICE_REBOOT:
      HideLoading();
      // A restart the tool asked for: its going away is no disconnection.
      mEq->ExpectRestart();
      ShowTip("${device_reboot}");
      break;
    case WM_CONNECT_FAIL:
      mEq->ConnectFailed();
      ShowTip("${device_connect_fail}");
      break;
    case WM_SHOW_LOADING:
      ShowLoading(static_cast<int>(msg.wParam));
      break;
    case WM_HIDE_LOADING:
      HideLoading();
      handled = true;
      break;
    default:
      break;
  }
}

void CMainWnd::OnMenuClick(const QString& item) {
  DebugLogA("on menu click %s\n", item.toUtf8().constData());
  if (item.startsWith(QLatin1String("output_menu")) || item.startsWith(QLatin1String("output_item"))) {
    mEq->SetOutputValue(mEq->OutputMenuChannel(), item);
  } else if (item.startsWith(QLatin1String("option_item_about"))) {
    // The processor's versions as the model holds them while one is connected.
    const tuning::TuningProfile& live = mEq->Model().live;
    const bool connected = mEq->State() == EqualizerManager::ConnectState::kConnected;
    mVersions.model = connected ? live.model : -1;
    mVersions.mainVersion = connected ? live.mainVersion : 0;
    mVersions.slaveVersion = connected ? live.slaveVersion : 0;
    OpenAboutWnd(this, mVersions);
  } else if (item.compare(QLatin1String("option_item_language"), Qt::CaseInsensitive) == 0) {
    SwitchLanguage();
  } else if (item.startsWith(QLatin1String("advance_item_"))) {
    OpenTool(item);
  } else if (item == QLatin1String("option_item_time_alignment") || item == QLatin1String("scene_item_compare_file")) {
    if (mMenu) mMenu->Close();
    item.startsWith(QLatin1String("option")) ? OpenTimeAlignWnd(this, *mEq) : OpenCompareWnd(this, *mEq);
  } else if (item == QLatin1String("scene_item_fit_eq")) {
    if (mMenu) mMenu->Close();
    OpenFitEqWnd(this, *mEq);
  } else if (item.startsWith(QLatin1String("option_item_firmware_upgrade"))) {
    if (mMenu) mMenu->Close();
    // The item is greyed without a processor; reached all the same, it says why nothing opens.
    if (!mEq->Link().IsDeviceOpen()) {
      ShowTip("${update_needs_device}");
      return;
    }
    OpenUpdateWindow();
  } else {
    if (mMenu &&
        (item.startsWith(QLatin1String("scene_item_")) || item.startsWith(QLatin1String("option_item_reset_default"))))
      mMenu->Close();
    mEq->OnSceneMenuItem(item);
  }
}

int CMainWnd::OpenSceneList(SceneListMode mode) {
  return OpenSceneWnd(this, *mEq, mode);
}

int CMainWnd::ShowFilterReport(const FilterReport& report) {
  return OpenFilterReportWnd(this, report);
}

int CMainWnd::OpenUpdateWindow(const QString& path) {
  if (mUpdateWnd != nullptr || mForceWnd != nullptr) return -1;
  return OpenUpdateFwWnd(this, *mEq, path, &mUpdateWnd);
}

void CMainWnd::CloseUpdateWindow() {
  if (mUpdateWnd != nullptr) mUpdateWnd->Close(1);
}

bool CMainWnd::IsForceUpdateWindowOpen() const {
  return mForceWnd != nullptr;
}

void CMainWnd::ContinueForceUpdate() {
  if (mForceWnd != nullptr) mForceWnd->ContinueUpdate();
}

int CMainWnd::RunForceUpdateWindow(const std::string& mcuPath, const std::string& flashPath, bool& completed) {
  completed = false;
  if (mForceWnd != nullptr) return 0;
  // A user update left open would share the device with the forced one.
  if (mUpdateWnd != nullptr) return 0;
  return RunForceUpdateWnd(this, *mEq, mcuPath, flashPath, completed, &mForceWnd);
}

bool CMainWnd::IsUpdateRunning() const {
  return (mUpdateWnd != nullptr && mUpdateWnd->IsBusy()) || (mForceWnd != nullptr && mForceWnd->IsBusy());
}

void CMainWnd::StopUpdateWorkers() {
  if (mUpdateWnd != nullptr) mUpdateWnd->StopWorker();
  if (mForceWnd != nullptr) mForceWnd->StopWorker();
}

void CMainWnd::closeEvent(QCloseEvent* e) {
  if (IsUpdateRunning()) {
    if (mDialogs->Ask(GetHWND(), "${tips}", "${update_close_ask}") != 1) {
      DebugLogA("close refused: a firmware update runs\n");
      e->ignore();
      return;
    }
    DebugLogA("close during a firmware update: stopping it after the current block\n");
    StopUpdateWorkers();
  }
  WindowImplBase::closeEvent(e);
}

bool CMainWnd::OpenTool(const QString& item) {
  if (!mInstaller) return false;
  if (mMenu) mMenu->Close();
  if (item == QLatin1String("advance_item_noise_threshold")) {
    OpenNoiseThresholdWnd(this, *mEq);
  } else if (item == QLatin1String("advance_item_poweroff_delay")) {
    OpenPowerOffDelayWnd(this, *mEq);
  } else if (item == QLatin1String("advance_item_ktv")) {
    OpenKtvWnd(this, *mEq);
  } else if (item == QLatin1String("advance_item_mixer")) {
    OpenMixerWnd(this, *mEq, &mMixer);
    // The routing the mixer changed shows in the main window.
    mEq->RenderAll();
  } else if (item == QLatin1String("advance_item_autocal")) {
    // An applied calibration changed the processor's settings: they are read again.
    if (OpenAutoCalWnd(this, *mEq) == 1) mEq->ReadDeviceAgain();
    mEq->RenderAll();
  } else {
    DebugLogA("advanced item %s has no window yet\n", item.toUtf8().constData());
    return false;
  }
  return true;
}

void CMainWnd::CloseMixerWindow() {
  if (mMixer != nullptr) mMixer->Close(1);
}

void CMainWnd::ShowLoading(int work) {
  // It says what runs, and Cancel stops it between two exchanges.
  mLoading.Show(this, QString::fromStdString(EqualizerManager::LoadingText(work)), [this] { mEq->CancelWork(); });
}

void CMainWnd::HideLoading() {
  mLoading.Hide();
}

void CMainWnd::SwitchLanguage() {
  LanguageManager& lan = LanguageManager::Instance();
  QString value;
  if (lan.Current().compare(QLatin1String("cn_zh"), Qt::CaseInsensitive) == 0) {
    DebugLogA("change language to en\n");
    lan.Select(QStringLiteral("en"));
    value = QStringLiteral("0");
  } else {
    DebugLogA("change language to cn\n");
    lan.Select(QStringLiteral("cn_zh"));
    value = QStringLiteral("1");
  }
  QSettings ini(ConfigPath(), QSettings::IniFormat);
  ini.setValue(QStringLiteral("config/lan"), value);
  ini.sync();
  ReapplyTexts();
  mEq->UpdateAllVolumeEdit();
  DebugLogA("change language finish\n");
}

bool CMainWnd::SetScaleFromEdit() {
  if (mDpiEdit == nullptr) return false;
  const int dpi = LeadingInt(mDpiEdit->text());
  // The kit divides by the scale and multiplies sizes by it: only a sensible range gets in.
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    DebugLogA("display scale %d refused\n", dpi);
    mDpiEdit->SetText(QString::number(GetDPI()));
    return false;
  }
  // A window larger than the screen would put the scale field and its button out of reach, and
  // the scale could not be undone. Going smaller is always let through.
  if (dpi > GetDPI() && !FitsScreen(dpi)) {
    int largest = dpi - 1;
    while (largest > kMinDpi && !FitsScreen(largest)) --largest;
    DebugLogA("display scale %d refused: the window would not fit the screen\n", dpi);
    mDpiEdit->SetText(QString::number(GetDPI()));
    const LanguageManager& lan = LanguageManager::Instance();
    const QString text = FitsScreen(largest) && largest > GetDPI()
                             ? lan.Resolve(QStringLiteral("${dpi_too_large}")).arg(dpi).arg(largest)
                             : lan.Resolve(QStringLiteral("${dpi_too_large_keep}")).arg(dpi).arg(GetDPI());
    mDialogs->ShowMsg(GetHWND(), "${tips}", text.toUtf8().toStdString(), {"${confirm}", "", ""}, 1);
    return false;
  }
  SetDPI(dpi);
  mDpiEdit->SetText(QString::number(GetDPI()));
  return true;
}

bool CMainWnd::FitsScreen(int dpi) const {
  const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr) return true;
  const QSize area = s->availableGeometry().size();
  const QSize size = SizeAtDpi(dpi);
  return size.width() <= area.width() && size.height() <= area.height();
}

CControlUI* CMainWnd::CreateControl(const QString& className, QWidget* parent) {
  // "Curve", "CurveAc", "CircleProgress" and "SButton", in any case.
  return CreateOwnControl(className, parent);
}

void CMainWnd::OnClose() {
  // No worker may be left talking to the processor once the link closes.
  StopUpdateWorkers();
  // A refused instance never connected.
  if (!mRefused) mEq->DisconnectDevice();
  // Message boxes still waiting for the user end with 0.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<WindowImplBase*>(w);
    if (dialog != nullptr && dialog != this && dialog->IsModalRunning()) dialog->Close(0);
  }
  mHotPlug.reset();
  mEq->Shutdown();
  if (mRestarting) {
    // The new instance applies the single-instance rule at once: the lock must be free first.
    mInstanceLock.reset();
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool started =
        mOptions.startProcess ? mOptions.startProcess(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started) DebugLogA("restart after a display change failed\n");
  }
  if (mOptions.quitOnClose) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
