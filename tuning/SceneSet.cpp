/*
 * Looks up profiles by scene number, with 0 for the live settings, and converts scene names
 * between text and zero-filled arrays.
 */
#include "tuning/SceneSet.h"

#include <algorithm>

namespace tuning {

TuningProfile* SceneSet::ProfileOfScene(int scene) {
  if (scene == kLiveScene) return &live;
  // Scene 1 is at index 0 and scene 10 at index 9.
  if (scene >= 1 && scene <= kSceneCount) return &scenes[scene - 1];
  return nullptr;
}

const TuningProfile* SceneSet::ProfileOfScene(int scene) const {
  if (scene == kLiveScene) return &live;
  if (scene >= 1 && scene <= kSceneCount) return &scenes[scene - 1];
  return nullptr;
}

void SceneSet::Reset() {
  ResetProfile(live);
  for (TuningProfile& scene : scenes) ResetProfile(scene);
  for (SceneName& name : sceneName) name.fill(0);
}

std::u16string_view SceneNameText(const SceneName& name) {
  // A name of 8 units has no zero, so the view then spans the whole array.
  const auto end = std::find(name.begin(), name.end(), u'\0');
  return std::u16string_view(name.data(), static_cast<size_t>(end - name.begin()));
}

void SetSceneName(SceneName& name, std::u16string_view text) {
  name.fill(0);
  std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
}

}  // namespace tuning
