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
#include "ui/kit/ButtonUI.h"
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
  return StartWork(Work::kLoadScene, window, [this, k] { return mSession.LoadScene(k).IsAnswered(); });
}

bool EqualizerManager::StartSceneSave(int k, platform::WindowHandle window) {
  if (k < 1 || k > tuning::kSceneCount) return false;
  return StartWork(Work::kSaveScene, window, [this, k] { return mSession.SaveSceneOnDevice(k).IsAnswered(); });
}

bool EqualizerManager::StartSceneDelete(int k, platform::WindowHandle window) {
  if (k < 1 || k > tuning::kSceneCount) return false;
  return StartWork(Work::kDeleteScene, window, [this, k] { return mSession.DeleteSceneOnDevice(k).IsAnswered(); });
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
        const bool ok = mSession.PushLive().IsAnswered();
        DebugLog(L"SetCurSceneThread end!\n");
        return ok;
      }))
    RefreshAllFromProfile();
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
        const bool ok = mSession.PushWhole().IsAnswered();
        DebugLog(L"SetWholeProfileThread end!\n");
        return ok;
      }))
    RefreshAllFromProfile();
}

void EqualizerManager::SaveWholeConfigToFile() {
  DebugLog(L"%s\n", "EqualizerManager::SaveWholeConfigToFile");
  const std::string path = PickProfileFile(true, true);
  if (path.empty()) return;
  mWholeProfilePath = path;
  StartWork(Work::kSaveWhole, mHandle, [this] {
    mReadout = mSession.ReadWholeDevice();
    return mReadout.complete;
  });
}

// --- the unit ---

void EqualizerManager::ResetMcuFactoryDefault() {
  if (!mSession.AskFactoryDefault()) return;
  // WM_DEVICE_REBOOT from the worker closes the main window's loading window.
  StartWork(Work::kFactory, mHandle, [this] { return mSession.FactoryDefaultOnDevice().IsAnswered(); });
}

// --- the worker ---

bool EqualizerManager::StartWork(Work work, platform::WindowHandle window, std::function<bool()> job) {
  if (mWorkRunning.load() || mReadOutRunning.load()) {
    DebugLogA("scene or file work refused: other work still runs\n");
    return false;
  }
  // Work that ended by itself is joined before the next starts.
  if (mWork.joinable()) mWork.join();
  mWorkKind = work;
  mWorkWindow = window;
  mWorkOk = false;
  const uintptr_t serial = ++mWorkSerial;
  mCancel = false;
  mPump.Resume();
  // Shown before the worker can end, so that its WM_HIDE_LOADING always comes after.
  if (window != 0) platform::PostMessage(window, device::WM_SHOW_LOADING, 0, 0);
  mWorkRunning = true;
  mWork = std::jthread([this, serial, job = std::move(job)] {
    mWorkOk = job();
    // The last thing the worker does: after this post the UI thread may join it.
    mWorkRunning = false;
    platform::PostMessage(mHandle, kWorkDone, serial, 0);
  });
  return true;
}

void EqualizerManager::StopWork() {
  if (!mWork.joinable()) return;
  mCancel = true;
  mPump.Abandon();
  mWork.join();
  mWork = std::jthread();
  mCancel = false;
  mPump.Resume();
  // Its end message is now stale; the loading window it showed must not stay.
  ++mWorkSerial;
  if (mWorkKind != Work::kNone) {
    if (mWorkWindow != 0) platform::PostMessage(mWorkWindow, device::WM_HIDE_LOADING, 0, 0);
    ++mWorksEnded;
  }
  mWorkKind = Work::kNone;
}

void EqualizerManager::TellUser(const char* text) {
  if (mDialogs != nullptr) mDialogs->ShowMsg(mHandle, "${tips}", text, {"${confirm}", "", ""}, 1);
}

void EqualizerManager::WorkDone(uintptr_t serial) {
  // A stop (disconnect, close) has joined it already and taken its place.
  if (serial != mWorkSerial || !mWork.joinable()) return;
  mWork.join();
  mWork = std::jthread();
  ++mWorksEnded;
  const Work work = mWorkKind;
  mWorkKind = Work::kNone;
  const bool ok = mWorkOk;
  const platform::WindowHandle window = mWorkWindow;
  auto hide = [&] {
    if (window != 0) platform::PostMessage(window, device::WM_HIDE_LOADING, 0, 0);
  };
  switch (work) {
    case Work::kLoadScene:
      // The replies of the read-back have reached the controls one by one; the curves and the
      // speaker icons follow the whole new state.
      ShowOutputTypes();
      mCurves = tuning::ComputeCurvesOf(Model().live);
      SetCurChannelChange(Model().live.currChannel);
      hide();
      if (!ok) TellUser(mSession.MissingQueries().empty() ? "${scene_no_answer}" : "${readout_incomplete}");
      return;
    case Work::kSaveScene:
    case Work::kDeleteScene:
      // An acknowledged save or delete has closed the scene list's loading window through the
      // acknowledgement; one that went unanswered must not leave it open for ever.
      if (!ok) {
        hide();
        TellUser("${scene_no_answer}");
      }
      return;
    case Work::kPushScene:
    case Work::kPushWhole:
      RefreshAllFromProfile();
      hide();
      if (!ok) TellUser("${push_incomplete}");
      return;
    case Work::kSaveWhole:
      // Only a complete read-out is written; the user is told either way.
      mSession.WriteWholeDeviceFile(mWholeProfilePath, mReadout);
      hide();
      return;
    case Work::kFactory:
    case Work::kNone:
      return;
  }
}

// --- the screen from a whole profile ---

void EqualizerManager::RefreshAllFromProfile() {
  if (mWindow == nullptr) return;
  WindowImplBase::NotifyHold hold(mWindow);
  tuning::TuningProfile& live = Model().live;
  // 1.
  if (mC.mainVolumeSlider != nullptr) mC.mainVolumeSlider->SetValue(live.mainVolume);
  if (mC.mainMute != nullptr) mC.mainMute->Selected(live.mainVolumeMute != 0, false);
  ShowMainVolume();
  // 3. Channel strips.
  ShowOutputTypes();
  const bool twoInputs = live.source == 2 || live.source == 3;
  for (int ch = 0; ch < MainControls::kChannels; ++ch) {
    MainControls::Channel& c = mC.channels[ch];
    ShowChannelVolume(ch);
    DebugLog(L"set channel %d volume to %.1fdB\n", ch, static_cast<double>(live.channels[ch].gain));
    if (c.mute != nullptr) c.mute->Selected(live.channels[ch].mute != 0, false);
    ShowPhase(ch);
    ShowChannelDelay(ch);
    ShowInputs(ch);
    for (int k : {2, 3}) {
      if (c.inputs[k] == nullptr) continue;
      c.inputs[k]->SetEnabled(!twoInputs);
      c.inputs[k]->SetVisible(!twoInputs);
    }
  }
  // 4. A link needs the lock; without a link the partners are forgotten.
  if (live.linkMode == 1) {
    if (mC.link != nullptr) mC.link->Selected(true, false);
    live.lockMode = 1;
    if (mC.lock != nullptr) mC.lock->Selected(true, false);
    for (MainControls::Channel& c : mC.channels)
      if (c.type != nullptr) c.type->SetEnabled(false);
    tuning::ComputeLinkOutputs(live);
  } else {
    if (mC.link != nullptr) mC.link->Selected(false, false);
    live.linkOutputs.fill(-1);
    if (mC.lock != nullptr) mC.lock->Selected(live.lockMode == 1, false);
    for (MainControls::Channel& c : mC.channels)
      if (c.type != nullptr) c.type->SetEnabled(live.lockMode == 0);
  }
  // 2 and 5: the current channel (crossover, bands, selector) and every curve.
  mCurves = tuning::ComputeCurvesOf(live);
  SetCurChannelChange(tuning::IsValidChannel(live.currChannel) ? live.currChannel : 0);
}
