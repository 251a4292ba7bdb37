#pragma once

// The processor's scenes as the tool holds them: scene 0 is the live settings, scenes 1..10 the
// stored ones with their names.

#include <array>
#include <string_view>

#include "tuning/TuningProfile.h"

namespace tuning {

inline constexpr int kLiveScene = 0;
inline constexpr int kSceneCount = 10;  // stored scenes 1..10
inline constexpr int kSceneNameUnits = 8;

// A scene name: up to 8 UTF-16 code units, zero-filled; all zeros = empty slot.
using SceneName = std::array<char16_t, kSceneNameUnits>;

struct SceneSet {
  TuningProfile live;
  std::array<TuningProfile, kSceneCount> scenes;  // scene k is scenes[k - 1]
  std::array<SceneName, kSceneCount> sceneName{};

  // The profile of scene number 0..10; nullptr for any other number.
  TuningProfile* ProfileOfScene(int scene);
  const TuningProfile* ProfileOfScene(int scene) const;

  // Live and stored profiles to their defaults, names empty.
  void Reset();
};

// The name up to its first zero unit.
std::u16string_view SceneNameText(const SceneName& name);

// Stores text into name, cut at 8 units and zero-filled.
void SetSceneName(SceneName& name, std::u16string_view text);

}  // namespace tuning
