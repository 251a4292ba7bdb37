#pragma once

// What differs between two sets of settings, as records in the words and units of the screen.
// A setting is listed only when what the screen would show for it differs, so differences below
// what the model keeps (the float noise of a round trip) are no differences.

#include <string>
#include <vector>

#include "tuning/SceneSet.h"
#include "tuning/TuningProfile.h"

namespace tuning {

struct Difference {
  int scene = 0;        // 0: the live settings (or the one profile compared); 1..10: a stored scene
  int channel = 0;      // output 1..8; 0 for a setting of the whole scene or unit
  std::string setting;  // "band 7 gain", "high-pass", "level", "name", "input source", ...
  std::string before;   // as the screen shows it, with its unit
  std::string after;

  // "scene 3 CH2 band 7 gain: -2.5 dB -> 0.0 dB" (no scene for the live settings, no CHn for a
  // setting that is not an output's).
  std::string Text() const;
  bool operator==(const Difference&) const = default;
};

// Which settings to compare. The unit's own (source, threshold, power-off delay, karaoke) belong
// to the live settings only.
struct DiffScope {
  bool unitSettings = true;
};

// The differences of profile b from profile a: the scene's own settings first, then output by
// output. scene is written into every record.
std::vector<Difference> DiffProfiles(const TuningProfile& a, const TuningProfile& b, int scene = 0,
                                     DiffScope scope = {});

// Two whole devices: the scene names, then the live settings, then stored scenes 1 to 10.
std::vector<Difference> DiffSceneSets(const SceneSet& a, const SceneSet& b);

// The outputs (1..8) that some record names.
std::vector<int> ChannelsIn(const std::vector<Difference>& diffs);

// Texts the records use, shared with other views of the same settings.
std::string SpeakerTypeName(int type);
std::string SourceName(int source);
std::string FilterText(const FilterSettings& f);

}  // namespace tuning
