#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Dialogs.h"
#include "platform/MessagePost.h"
#include "tuning/SceneSet.h"
#include "tuning/TuningProfile.h"

struct cJSON;

namespace profiles {

// Model number and name that every profile file carries.
inline constexpr int kProfileModel = 53;
inline constexpr const char* kProfileModelName = "VKM 68";

// Settings that the first profile files left out, written now as further keys that readers of
// those files skip. A load says which of them a file carried; a push sends only those, so a file
// without them leaves the processor's settings alone.
enum ExtraKeys : uint32_t {
  kExtraMixLevels = 1u << 0,  // "inputMixTrim": per source, input and output, the mix level
  kExtraMixPhases = 1u << 1,  // "inputMixPhase": the mixer's polarity flags (kept by the tool only)
  kExtraLinkPairs = 1u << 2,  // "linkPairs": which output was copied to which; with it the
                              // link and lock of the old keys are sent as well
  kExtraSource = 1u << 3,     // "source": the input source index
  kExtraThreshold = 1u << 4,  // "inputThreshold"
  kExtraPowerOff = 1u << 5,   // "powerOffTime"
  kExtraKtv = 1u << 6,        // "ktvValues": the karaoke values of ids 1..10
  kExtraAlignment = 1u << 7,  // "speakerDistance", "cabinTemperature" (kept by the tool only)
};
inline constexpr uint32_t kAllExtras = (1u << 8) - 1;
// The extras the tool keeps for itself: the processor has no setting for them.
inline constexpr uint32_t kToolExtras = kExtraMixPhases | kExtraAlignment;
// The extras of the settings of the whole unit rather than of one scene.
inline constexpr uint32_t kUnitExtras = kExtraSource | kExtraThreshold | kExtraPowerOff | kExtraKtv;

// Which extra keys a loaded file carried: for a scene file all of them in live; for a
// whole-device file the unit's and the live scene's in live, each stored scene's in scenes.
struct FoundExtras {
  uint32_t live = 0;
  std::array<uint32_t, tuning::kSceneCount> scenes{};
};

// Takes the extra settings that p does not hold (those not in known) from other, so that
// comparing the two shows only what both hold.
void TakeMissingExtras(tuning::TuningProfile& p, const tuning::TuningProfile& other, uint32_t known);

// Reads and writes the two kinds of profile file: a scene profile (.spf, one TuningProfile) and
// a whole-device profile (.wpf, the live settings, ten stored scenes and their names). Both are
// one JSON document each; files written by any installation must read the same everywhere, so
// the layout and the number printing are kept exactly.
//
// A load never leaves the model half changed: the document is read into a scratch copy and only
// a document that passed every check replaces what the caller holds. A save writes a temporary
// file beside the target and renames it over the target once everything is on disk.
class ProfileFile {
 public:
  // owner: parent of the message dialogs; dialogs may be null (then nothing is shown).
  ProfileFile(platform::WindowHandle owner, platform::Dialogs* dialogs) : mOwner(owner), mDialogs(dialogs) {}

  // Writes profile as a scene file and tells the user how it went.
  void WriteSceneFile(const tuning::TuningProfile& profile, const std::string& path);

  // Writes the whole device; false when the file could not be written. Shows nothing.
  bool WriteWholeFile(const tuning::TuningProfile& live,
                      const std::array<tuning::TuningProfile, tuning::kSceneCount>& scenes,
                      const std::array<tuning::SceneName, tuning::kSceneCount>& sceneName, const std::string& path);

  // Reads a scene file into target; on failure shows why and leaves target as it was.
  bool ReadSceneFile(const std::string& path, tuning::TuningProfile& target, FoundExtras* found = nullptr);

  // Reads a whole-device file into the live profile, the scenes and their names; on failure shows
  // why and leaves all of them as they were.
  bool ReadWholeFile(const std::string& path, tuning::SceneSet& set, FoundExtras* found = nullptr);

  // The same two readers on a document already in memory (the file's bytes): what the file
  // readers run once the file is read, with the same checks and messages.
  // found (may be null) is written only when the load succeeds.
  bool ReadSceneText(std::string_view text, tuning::TuningProfile& target, FoundExtras* found = nullptr);
  bool ReadWholeText(std::string_view text, tuning::SceneSet& set, FoundExtras* found = nullptr);

  // Reads a "channels" array (exactly 8 channel objects) into profile. False at the first key
  // that is missing, of the wrong type or of the wrong size; profile may then be partly written.
  static bool ReadChannels(const cJSON* channels, tuning::TuningProfile& profile);

  // The documents as text, as they are written to disk (no white space, no final newline).
  // extras: which of the extra keys to write.
  static std::string SceneDocument(const tuning::TuningProfile& profile, uint32_t extras = kAllExtras);
  static std::string WholeDocument(const tuning::TuningProfile& live,
                                   const std::array<tuning::TuningProfile, tuning::kSceneCount>& scenes,
                                   const std::array<tuning::SceneName, tuning::kSceneCount>& sceneName,
                                   uint32_t extras = kAllExtras);

 private:
  void ShowMessage(const char* text);
  // A message that names the file (its "%s" field).
  void ShowMessageAbout(const char* text, const std::string& path);

  platform::WindowHandle mOwner;
  platform::Dialogs* mDialogs;
};

// Standard base64 of the 16 bytes of a scene name (UTF-16LE), 24 characters.
std::string EncodeSceneName(const tuning::SceneName& name);

// Decodes base64 text into a zeroed 16-byte name. Characters outside the alphabet are skipped;
// decoding stops, keeping what it had, at the first group that would run past 16 bytes.
// Returns false when it had to stop early.
bool DecodeSceneName(const std::string& text, tuning::SceneName& name);

}  // namespace profiles
