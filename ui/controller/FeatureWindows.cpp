/*
 * Each body answers as if no window exists: queries say closed or idle, and ShowFilterReport
 * returns 0, which ImportFilters takes as Cancel. RunForceUpdateWindow also clears completed, so a
 * caller's flag is set on every call.
 */
#include "ui/controller/FeatureWindows.h"

void FeatureWindows::CloseUpdateWindow() {}

void FeatureWindows::CloseMixerWindow() {}

bool FeatureWindows::IsForceUpdateWindowOpen() const {
  return false;
}

void FeatureWindows::ContinueForceUpdate() {}

CMenuWnd* FeatureWindows::OpenMenu(const QString&, CControlUI*) {
  return nullptr;
}

bool FeatureWindows::IsInstallerMode() const {
  return false;
}

int FeatureWindows::OpenSceneList(SceneListMode) {
  return -1;
}

int FeatureWindows::RunForceUpdateWindow(const std::string&, const std::string&, bool& completed) {
  completed = false;
  return 0;
}

bool FeatureWindows::IsUpdateRunning() const {
  return false;
}

int FeatureWindows::ShowFilterReport(const FilterReport&) {
  return 0;
}
