// Stored scenes, the two kinds of profile file and the factory default. The exchanges run on one
// owned worker behind the loading window; the dialogs, the model's names and the screen stay on
// the UI thread, before the worker starts and after it has said it is done (kWorkDone).
#include <QFileInfo>

#include "device/WindowMessages.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"
#include "ui/controller/EqualizerManager.h"
#include "ui/controller/ScreenText.h"
#include "ui/kit/ButtonUI.h"
#include "ui/kit/LanguageManager.h"
#include "ui/kit/MenuWnd.h"
#include "ui/kit/OptionUI.h"
#include "ui/kit/SliderUI.h"
#include "ui/kit/WindowImplBase.h"

namespace {

// The items of the scene menu that need the processor; the two scene-file items do not (a file can
// be looked at and edited without one).
constexpr const char* kSceneDeviceItems[] = {"scene_item_load_scene", "scene_item_saveas_scene",
                                             "scene_item_delete_scene", "scene_item_load_whole",
                                             "scene_item_save_whole"};

}  // namespace

tuning::SceneName EqualizerManager::StoredSceneName(std::u16string_view text) {
  constexpr size_t kDeviceNameBytes = 16;
  const std::u16string stored = platform::Cp936ToUtf16(platform::Utf16ToCp936(text, kDeviceNameBytes));
  tuning::SceneName name{};
  tuning::SetSceneName(name, stored);
  return name;
}

std::string EqualizerManager::WithDefaultExtension(const std::string& path, const std::string& ext) {
  if (path.empty() || ext.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // "name." and ".hidden" count as having no extension, as the system's save dialog treats them.
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < file.size()) return path;
  std::string out = path;
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out + "." + ext;
}

// --- menus ---

CMenuWnd* EqualizerManager::ShowSceneMenu(CControlUI* sender) {
  CMenuWnd* menu = mWindows != nullptr ? mWindows->OpenMenu(QStringLiteral("xml/scene_menu.xml"), sender) : nullptr;
  if (menu == nullptr) return nullptr;
  // The device items need an open processor; the file items do not.
  const bool open = mLink.IsDeviceOpen();
  for (const char* item : kSceneDeviceItems) menu->SetItemEnabled(QLatin1String(item), open);
  return menu;
}

bool EqualizerManager::OnSceneMenuItem(const QString& item) {
  if (OnFilterMenuItem(item)) return true;
  if (item.startsWith(QLatin1String("option_item_reset_default"))) {
    ResetMcuFactoryDefault();
    return true;
  }
  if (!item.startsWith(QLatin1String("scene_item_"))) return false;
  if (item == QLatin1String("scene_item_load_scene")) {
    LoadSenceConfigFromDSP();
  } else if (item == QLatin1String("scene_item_saveas_scene")) {
    SaveSenceConfigToDSP();
  } else if (item == QLatin1String("scene_item_delete_scene")) {
    DeleteDSPSenceConfig();
  } else if (item == QLatin1String("scene_item_load_file")) {
    LoadSenceConfigFromFile();
  } else if (item == QLatin1String("scene_item_save_file")) {
    SaveSenceConfigToFile();
  } else if (item == QLatin1String("scene_item_load_whole")) {
    LoadWholeConfigFromFile();
  } else if (item == QLatin1String("scene_item_save_whole")) {
    SaveWholeConfigToFile();
  }
  return true;
}

// --- the scene list ---

void EqualizerManager::LoadSenceConfigFromDSP() {
  DebugLog(L"%s\n", "EqualizerManager::LoadSenceConfigFromDSP");
  if (mWindows != nullptr) mWindows->OpenSceneList(FeatureWindows::SceneListMode::kLoad);
}

void EqualizerManager::SaveSenceConfigToDSP() {
  DebugLog(L"%s\n", "EqualizerManager::SaveSenceConfigToDSP");
  if (mWindows != nullptr) mWindows->OpenSceneList(FeatureWindows::SceneListMode::kSaveAs);
}

void EqualizerManager::DeleteDSPSenceConfig() {
  DebugLog(L"%s\n", "EqualizerManager::DeleteDSPSenceConfig");
  if (mWindows != nullptr) mWindows->OpenSceneList(FeatureWindows::SceneListMode::kDelete);
}

bool EqualizerManager::StartSceneLoad(int k, platform::WindowHandle window) {
  if (k < 1 || k > tuning::kSceneCount) return false;
  return StartWork(Work::kLoadScene, window, [this, k] { return JobEnd::Of(mSession.LoadScene(k)); });
}

bool EqualizerManager::StartSceneSave(int k, platform::WindowHandle window) {
  if (k < 1 || k > tuning::kSceneCount) return false;
  return StartSceneSave(k, window, Model().sceneName[k - 1]);
}

bool EqualizerManager::StartSceneSave(int k, platform::WindowHandle window, const tuning::SceneName& name) {
  if (k < 1 || k > tuning::kSceneCount || mJobs.Busy()) return false;
  const tuning::SceneName before = Model().sceneName[k - 1];
  mSession.NameScene(k, name);
  if (!StartWork(Work::kSaveScene, window, [this, k] { return JobEnd::Of(mSession.SaveSceneOnDevice(k)); })) {
    mSession.NameScene(k, before);
    return false;
  }
  mSceneSlot = k;
  mSceneSlotBefore = before;
  return true;
}

bool EqualizerManager::StartSceneDelete(int k, platform::WindowHandle window) {
  if (k < 1 || k > tuning::kSceneCount || mJobs.Busy()) return false;
  const tuning::SceneName before = Model().sceneName[k - 1];
  mSession.NameScene(k, tuning::SceneName{});
  if (!StartWork(Work::kDeleteScene, window, [this, k] { return JobEnd::Of(mSession.DeleteSceneOnDevice(k)); })) {
    mSession.NameScene(k, before);
    return false;
  }
  mSceneSlot = k;
  mSceneSlotBefore = before;
  return true;
}

// --- files ---

std::string EqualizerManager::PickProfileFile(bool whole, bool save) {
  if (mDialogs == nullptr) return {};
  const std::vector<platform::Dialogs::FileFilter> filters =
      whole
          ? std::vector<platform::Dialogs::FileFilter>{{"${file_filter_wpf}", "*.wpf"}, {"${file_filter_all}", "*.*"}}
          : std::vector<platform::Dialogs::FileFilter>{{"${file_filter_spf}", "*.spf"}, {"${file_filter_all}", "*.*"}};
  const std::string ext = !save ? std::string() : whole ? "wpf" : "spf";
  std::string path = mDialogs->PickFile(
      mHandle, save ? platform::Dialogs::FileMode::kSave : platform::Dialogs::FileMode::kOpen, filters, ext);
  if (path.empty()) return path;
  if (save) path = WithDefaultExtension(path, ext);
  DebugLogA("GetOpenFileName %s ok\n", path.c_str());
  return path;
}

void EqualizerManager::LoadSenceConfigFromFile() {
  const std::string path = PickProfileFile(false, false);
  if (path.empty()) return;
  // The reader tells the user what was wrong and leaves the live profile as it was.
  if (!mSession.ReadSceneFileIntoLive(path)) return;
  // Without a processor the file is only shown: there is nothing to push it to.
  if (!mLink.IsDeviceOpen()) {
    RefreshAllFromProfile();
    return;
  }
  if (!StartWork(Work::kPushScene, mHandle, [this] {
        DebugLog(L"SetCurSceneThread start!\n");
        const device::Outcome ok = mSession.PushLive();
        DebugLog(L"SetCurSceneThread end!\n");
        return JobEnd::Of(ok);
      })) {
    // The file is shown, but the processor does not hold it: say so instead of leaving it
    // silently unsent.
    RefreshAllFromProfile();
    TellUser("${push_not_started}");
  }
}

void EqualizerManager::SaveSenceConfigToFile() {
  const std::string path = PickProfileFile(false, true);
  if (path.empty()) return;
  mSession.SaveSceneFile(path);
}

void EqualizerManager::LoadWholeConfigFromFile() {
  const std::string path = PickProfileFile(true, false);
  if (path.empty()) return;
  if (!mSession.ReadWholeFileIntoModel(path)) return;
  if (!mLink.IsDeviceOpen()) {
    RefreshAllFromProfile();
    return;
  }
  if (!StartWork(Work::kPushWhole, mHandle, [this] {
        DebugLog(L"SetWholeProfileThread start!\n");
        const device::Outcome ok = mSession.PushWhole();
        DebugLog(L"SetWholeProfileThread end!\n");
        return JobEnd::Of(ok);
      })) {
    RefreshAllFromProfile();
    TellUser("${push_not_started}");
  }
}

void EqualizerManager::SaveWholeConfigToFile() {
  DebugLog(L"%s\n", "EqualizerManager::SaveWholeConfigToFile");
  const std::string path = PickProfileFile(true, true);
  if (path.empty()) return;
  mWholeProfilePath = path;
  StartWork(Work::kSaveWhole, mHandle, [this] {
    mReadout = mSession.ReadWholeDevice();
    return JobEnd::Of(mReadout.complete);
  });
}

// --- the unit ---

void EqualizerManager::ResetMcuFactoryDefault() {
  if (!mSession.AskFactoryDefault()) return;
  // WM_DEVICE_REBOOT from the worker closes the main window's loading window. The processor may
  // restart before that message is handled: the restart is expected from the start of the job.
  if (StartWork(Work::kFactory, mHandle, [this] { return JobEnd::Of(mSession.FactoryDefaultOnDevice()); }))
    ExpectRestart();
}

// --- the worker ---

bool EqualizerManager::StartWork(Work work, platform::WindowHandle window, std::function<JobEnd()> job) {
  if (mJobs.Busy()) {
    DebugLogA("scene or file work refused: other work still runs\n");
    return false;
  }
  mWorkWindow = window;
  // Shown before the worker can end, so that its WM_HIDE_LOADING always comes after; wParam says
  // what runs.
  if (window != 0) platform::PostMessage(window, device::WM_SHOW_LOADING, static_cast<uintptr_t>(work), 0);
  if (mJobs.Start(static_cast<int>(work), std::move(job))) return true;
  if (window != 0) platform::PostMessage(window, device::WM_HIDE_LOADING, 0, 0);
  return false;
}

EqualizerManager::Work EqualizerManager::StopWork() {
  const Work work = static_cast<Work>(mJobs.Stop());
  // Its end message is now stale; the loading window it showed must not stay.
  if (work != Work::kNone && work != Work::kReadOut && mWorkWindow != 0)
    platform::PostMessage(mWorkWindow, device::WM_HIDE_LOADING, 0, 0);
  return work;
}

void EqualizerManager::CancelWork() {
  if (!mJobs.Busy()) return;
  DebugLogA("the user cancelled the running operation\n");
  mJobs.Cancel();
}

std::string EqualizerManager::WorkLabel() const {
  return LoadingText(static_cast<int>(mJobs.Busy() ? mJobs.Kind() : 0));
}

std::string EqualizerManager::LoadingText(int work) {
  switch (static_cast<Work>(work)) {
    case Work::kLoadScene:
      return "${loading_scene_load}";
    case Work::kSaveScene:
      return "${loading_scene_save}";
    case Work::kDeleteScene:
      return "${loading_scene_delete}";
    case Work::kPushScene:
    case Work::kPushWhole:
      return "${loading_push}";
    case Work::kSaveWhole:
      return "${loading_save_whole}";
    case Work::kFactory:
      return "${loading_factory}";
    case Work::kReadOut:
    case Work::kNone:
      break;
  }
  return "${loading}";
}

void EqualizerManager::TellUser(const char* text) {
  if (mDialogs != nullptr) mDialogs->ShowMsg(mHandle, "${tips}", text, {"${confirm}", "", ""}, 1);
}

const char* EqualizerManager::EndMessage(Work work, const JobEnd& end, bool readOutIncomplete) {
  switch (end.outcome) {
    case Outcome::kAnswered:
      return nullptr;
    case Outcome::kCancelled:
      if (work == Work::kSaveWhole) return "${whole_save_cancelled}";
      if (work == Work::kPushScene || work == Work::kPushWhole) return "${push_cancelled}";
      return "${operation_cancelled}";
    case Outcome::kRefused:
      return "${operation_refused}";
    case Outcome::kNotAnswered:
      break;
  }
  switch (work) {
    case Work::kLoadScene:
      return readOutIncomplete ? "${readout_incomplete}" : "${scene_no_answer}";
    case Work::kSaveScene:
    case Work::kDeleteScene:
      return "${scene_no_answer}";
    case Work::kPushScene:
    case Work::kPushWhole:
      return "${push_incomplete}";
    case Work::kFactory:
      return "${factory_no_answer}";
    case Work::kSaveWhole:  // the file writer says what went missing
    case Work::kReadOut:    // the read-out reports itself
    case Work::kNone:
      return nullptr;
  }
  return nullptr;
}

void EqualizerManager::WorkDone(uintptr_t serial) {
  int kind = 0;
  JobEnd end;
  if (!mJobs.Finish(serial, kind, end)) return;
  const Work work = static_cast<Work>(kind);
  const platform::WindowHandle window = mWorkWindow;
  if (work == Work::kReadOut) {
    // A read-out the user stopped leaves a model half read: the tool goes offline.
    if (end.outcome == Outcome::kCancelled) {
      platform::PostMessage(mHandle, device::WM_HIDE_LOADING, 0, 0);
      DisconnectDevice();
      TellUser("${readout_cancelled}");
    }
    return;
  }
  // Every end closes the loading window, whatever the processor said or did not say.
  if (window != 0) platform::PostMessage(window, device::WM_HIDE_LOADING, 0, 0);
  switch (work) {
    case Work::kLoadScene:
      // A refused load read nothing: the settings, the screen and the steps to undo stay.
      if (end.outcome == Outcome::kRefused) break;
      RefreshAllFromProfile();
      break;
    case Work::kPushScene:
    case Work::kPushWhole:
      // The processor's settings (or the file's) are the model now; every control follows.
      RefreshAllFromProfile();
      break;
    case Work::kSaveWhole:
      if (end.outcome != Outcome::kCancelled) {
        // Only a complete read-out is written; the user is told either way.
        mSession.WriteWholeDeviceFile(mWholeProfilePath, mReadout);
        return;
      }
      break;
    case Work::kSaveScene:
    case Work::kDeleteScene:
      // Not done on the processor: the slot keeps the name it has there. The scene window
      // refills its list when its loading window closes.
      if (end.outcome != Outcome::kAnswered && mSceneSlot >= 1) mSession.NameScene(mSceneSlot, mSceneSlotBefore);
      mSceneSlot = 0;
      break;
    case Work::kFactory:
      // Refused or unanswered: the processor does not restart after all.
      if (end.outcome != Outcome::kAnswered) mConn.RestartNotExpected();
      break;
    default:
      break;
  }
  const char* text = EndMessage(work, end, !mSession.MissingQueries().empty());
  if (text == nullptr) return;
  if (end.outcome == Outcome::kRefused && mDialogs != nullptr) {
    const QString msg = screen_text::Formatted(LanguageManager::Instance().Resolve(QString::fromLatin1(text)),
                                               {QString::number(end.ackCode)});
    mDialogs->ShowMsg(mHandle, "${tips}", msg.toStdString(), {"${confirm}", "", ""}, 1);
    return;
  }
  TellUser(text);
}

// --- the screen from a whole profile ---

void EqualizerManager::RefreshAllFromProfile() {
  tuning::TuningProfile& live = Model().live;
  // A link needs the lock; without a link the partners are forgotten.
  if (live.linkMode == 1) {
    live.lockMode = 1;
    tuning::ComputeLinkOutputs(live);
  } else {
    live.linkOutputs.fill(-1);
  }
  if (!tuning::IsValidChannel(live.currChannel)) live.currChannel = 0;
  // The settings were replaced whole (a scene, a file): the steps before are gone.
  ClearHistory();
  RenderAll();
}
