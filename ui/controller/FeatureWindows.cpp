#include "ui/controller/FeatureWindows.h"

void FeatureWindows::CloseUpdateWindow() {}

void FeatureWindows::CloseMixerWindow() {}

bool FeatureWindows::IsForceUpdateWindowOpen() const {
  return false;
}

void FeatureWindows::ContinueForceUpdate() {}

int FeatureWindows::OpenSceneList(SceneListMode) {
  return -1;
}
