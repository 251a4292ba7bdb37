/*
 * Builds the settings a processor starts with. FactoryState puts DefaultScene into the live
 * settings and into every scene slot, stored and working alike.
 */
#include "sim/ProcessorState.h"

namespace sim {
namespace {
constexpr std::array<uint8_t, kOutputCount> kDefaultTypes = {6, 12, 15, 18, 19, 20, 22, 23};
constexpr std::array<uint8_t, kOutputCount> kMixFourInputs = {1, 2, 4, 8, 3, 3, 1, 2};
constexpr std::array<uint8_t, kOutputCount> kMixTwoInputs = {1, 2, 1, 2, 3, 3, 1, 2};
constexpr int8_t kDefaultMixLevel = 100;
}  // namespace

SceneSettings DefaultScene() {
  SceneSettings s;
  for (int ch = 0; ch < kOutputCount; ++ch) {
    OutputChannel& out = s.outputs[ch];
    out.type = kDefaultTypes[ch];
    for (int b = 0; b < kMaxOutputBands; ++b) out.eq[b].freq = kGeqFrequencies[b];
  }
  for (int src = 0; src < kSourceCount; ++src) {
    SourceSettings& source = s.sources[src];
    // Bit k of an entry feeds input k to that output. For sources 4 and 5, outputs 0-3 take inputs
    // 0-3 singly (1, 2, 4, 8); for the others, outputs 2 and 3 repeat inputs 0 and 1.
    source.mix = (src == 4 || src == 5) ? kMixFourInputs : kMixTwoInputs;
    for (InputChannel& in : source.inputs) {
      for (int b = 0; b < kInputBands; ++b) in.eq[b].freq = kGeqFrequencies[b];
      in.mixTrim.fill(kDefaultMixLevel);
    }
  }
  return s;
}

ProcessorState FactoryState() {
  ProcessorState st;
  st.live = DefaultScene();
  // The bound is inclusive because the arrays have kSceneCount + 1 entries. validMask stays 0, so
  // no scene counts as saved.
  for (int k = 0; k <= kSceneCount; ++k) {
    st.scenes.stored[k] = DefaultScene();
    st.scenes.working[k] = st.scenes.stored[k];
    st.scenes.storedName[k] = ErasedName();
    st.scenes.workingName[k] = ErasedName();
  }
  return st;
}

}  // namespace sim
