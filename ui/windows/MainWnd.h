#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dialogs.h"
#include "platform/HotPlugMonitor.h"
#include "ui/controller/DeviceBackend.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/FeatureWindows.h"
#include "ui/kit/MenuWnd.h"
#include "ui/kit/WindowImplBase.h"
#include "ui/windows/AboutWnd.h"
#include "ui/windows/ModalLoading.h"

class CEditUI;
class QScreen;
class CUpdateFwWnd;
class CForceUpdateWnd;
class QCloseEvent;

// The application's only top-level window: the "XML_MAIN" layout with the "channel_settings"
// sub-layout, the two languages, the display scale, the single-instance rule and the close steps.
// It owns the tuning controller and turns the application's window messages (replies, the
// workers' messages, device changes) into calls on it; it is the controller's way to the
// feature windows (FeatureWindows, whose defaults hold until the update windows and the mixer
// exist).
class CMainWnd : public WindowImplBase, public FeatureWindows {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "KORV DSP Audio";
  static constexpr const char* kModelName = "VKM 68";
  static constexpr int kWidth = 1230;
  static constexpr int kHeight = 650;

  struct Options {
    QString configDir;                     // where config.ini lives; the working directory when empty
    QString lockDir;                       // where the instance lock lives; the runtime folder when empty
    platform::Dialogs* dialogs = nullptr;  // the message dialogs; modal windows when null
    bool quitOnClose = true;               // closing ends the application's event loop
    bool restartOnDisplayChange = true;    // a display change starts the tool afresh
    // Starts the new instance after a display change; QProcess::startDetached when empty.
    std::function<bool(const QString& program, const QStringList& arguments)> startProcess;
    std::string device = "hid";  // how the processor is reached: "hid", "sim" or "socket:PATH"
    // Makes the transport and hot-plug for the device; when empty, "hid" and "socket:PATH" are
    // made here (the virtual processor comes from the caller).
    std::function<DeviceBackend()> backend;
    bool connectAtStart = true;  // the first silent connection attempt of the initialisation
    bool advanced = false;       // installer mode from the command line; config.ini may also ask
  };

  CMainWnd();
  explicit CMainWnd(Options options);
  ~CMainWnd() override;

  // "TAVRIN4TO8_VKM 68".
  static QString InstanceLockName();

  // Language switch of the option menu: toggles "cn_zh" / "en" and writes "lan" to config.ini.
  void SwitchLanguage();
  // "btnDpi": the typed scale of "edt_dpi"; false (and nothing changes) outside 48..480, or
  // when it would make the window larger than the screen's available area (a message then
  // names the largest scale that fits).
  bool SetScaleFromEdit();
  // The displays changed: the window closes and, once its instance lock is released, the tool
  // starts afresh (when the options ask for it) so that the scale fits the new displays.
  void OnDisplayChange();
  // Whether another instance held the lock, so this window refused to run.
  bool IsInstanceRefused() const { return mRefused; }
  CMenuWnd* GetMenu() const { return mMenu.get(); }
  QString ConfigPath() const;
  AboutVersions& Versions() { return mVersions; }
  // The device choice of the command line, for the tuning controller's device link.
  const std::string& DeviceChoice() const { return mOptions.device; }
  EqualizerManager& Controller() { return *mEq; }
  // The main window's loading window is up (a worker of the controller runs behind it).
  bool IsLoadingShown() const { return mLoading.IsShown(); }
  // Installer mode: "btn_advance" and the items of its menu are shown ([config] advanced=1 in
  // config.ini, or the command line).
  bool IsInstallerMode() const override { return mInstaller; }
  // Opens the tool of an "advance_item_" menu item over this window and runs it; false for
  // other names and outside installer mode.
  bool OpenTool(const QString& item);
  // FeatureWindows: a disconnect ends the mixer.
  void CloseMixerWindow() override;
  // FeatureWindows: the one pop-up menu of the window; opening one closes the other.
  CMenuWnd* OpenMenu(const QString& file, CControlUI* sender) override;
  // FeatureWindows: the scene list over this window.
  int OpenSceneList(SceneListMode mode) override;
  int ShowFilterReport(const FilterReport& report) override;
  // FeatureWindows: the firmware update windows.
  void CloseUpdateWindow() override;
  bool IsForceUpdateWindowOpen() const override;
  void ContinueForceUpdate() override;
  int RunForceUpdateWindow(const std::string& mcuPath, const std::string& flashPath, bool& completed) override;
  bool IsUpdateRunning() const override;
  // The user's firmware update window over this one; a non-empty path is preselected.
  int OpenUpdateWindow(const QString& path = QString());
  CUpdateFwWnd* UpdateWindow() const { return mUpdateWnd; }
  CForceUpdateWnd* ForceUpdateWindow() const { return mForceWnd; }
  // Whether hot-plug is followed (false on a machine without udev).
  bool HotPlugActive() const { return mHotPlug != nullptr; }

 protected:
  QString GetSkinFile() const override { return QStringLiteral("XML_MAIN"); }
  QString GetWindowClassName() const override { return QStringLiteral("MainWnd"); }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void OnClick(TNotifyUI& msg) override;
  void HandleMessage(platform::Message& msg, bool& handled) override;
  CControlUI* CreateControl(const QString& className, QWidget* parent) override;
  void OnClose() override;
  // A close while an update transfers asks first; a confirmed one stops the update after its
  // current block before anything else closes.
  void closeEvent(QCloseEvent* e) override;

 private:
  void OnMenuClick(const QString& item);
  void ShowAdvanceMenu(CControlUI* sender);
  bool ReadInstallerSetting() const;
  void ShowTip(const char* text);
  // Whether the window at that scale fits the available area of its screen.
  bool FitsScreen(int dpi) const;
  void ShowLoading(int work);
  void HideLoading();
  bool AcquireInstanceLock();
  int ReadLanguageSetting() const;
  void WatchDisplays();
  void WatchScreen(QScreen* screen);
  void OnDeviceChange(platform::Message& msg, bool& handled);
  // Ends the message dialogs of this process that wait for the user (result 0).
  void CloseWaitingDialogs();
  void StartHotPlug();
  // Ends the update windows' workers (after their current block) and waits for them.
  void StopUpdateWorkers();

  Options mOptions;
  std::unique_ptr<platform::Dialogs> mOwnDialogs;
  platform::Dialogs* mDialogs = nullptr;
  DeviceBackend mBackend;
  std::unique_ptr<EqualizerManager> mEq;
  std::unique_ptr<platform::HotPlugMonitor> mHotPlug;
  std::unique_ptr<QLockFile> mInstanceLock;
  std::unique_ptr<CMenuWnd> mMenu;
  ModalLoading mLoading;
  CEditUI* mDpiEdit = nullptr;
  AboutVersions mVersions;
  bool mRefused = false;
  bool mInstaller = false;
  WindowImplBase* mMixer = nullptr;      // the input mixer while it runs
  CUpdateFwWnd* mUpdateWnd = nullptr;    // the user's firmware update while it runs
  CForceUpdateWnd* mForceWnd = nullptr;  // the forced update while it runs
  bool mRestarting = false;
};
