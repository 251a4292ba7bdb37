/*
 * Turns tuning profiles into JSON text and back with cJSON, for a single scene or for the whole
 * device. Writing builds one tree from small helpers that share the key layout, prints it without
 * white space and hands the text to an atomic file write. Reading runs the other way: load the
 * bytes, parse, check the model number, then let nested readers fill a scratch copy that replaces
 * the caller's data only after the last check has passed. Old keys are mandatory, while extra keys
 * are optional and reported through bit flags, so a caller can tell a value that was loaded from
 * one that was merely kept. The base64 pair at the end of the helpers carries scene names through
 * the whole-device document.
 */
#include "profiles/ProfileFile.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/DebugLog.h"
#include "platform/RegularFile.h"
#include "tuning/CodeTables.h"

namespace profiles {
namespace {

using tuning::BandsOf;
using tuning::ChannelSettings;
using tuning::EqBand;
using tuning::FilterSettings;
using tuning::TuningProfile;

// Only the root of a document is held in a Json. Deleting the root frees the whole tree, so a
// child that has been attached must not be given an owner of its own.
struct JsonDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// ---------------------------------------------------------------- writing

cJSON* IntArray(const int32_t* values, size_t n) {
  // The array returned here is a raw pointer without an owner until the caller attaches it to a
  // parent. The same holds for every helper below that returns a cJSON pointer.
  cJSON* array = cJSON_CreateArray();
  for (size_t i = 0; i < n; ++i) cJSON_AddItemToArray(array, cJSON_CreateNumber(values[i]));
  return array;
}

cJSON* FilterObject(const FilterSettings& f) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddNumberToObject(o, "fs", f.fs);
  cJSON_AddNumberToObject(o, "type", f.type);
  cJSON_AddNumberToObject(o, "slope", f.slope);
  // ReadFilter refuses a filter without this key, so it has to be written even though the reader
  // does not store its value.
  cJSON_AddNumberToObject(o, "bypass", f.bypass);
  return o;
}

cJSON* ChannelsArray(const TuningProfile& profile) {
  cJSON* channels = cJSON_CreateArray();
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    const ChannelSettings& c = profile.channels[ch];
    // The bands come from BandsOf rather than straight from the channel's storage, and the same
    // span supplies both the count and the entries. ReadChannels rejects a channel whose eqSize
    // differs from the length of eqArray, so the two must not be taken from different places.
    const auto bands = BandsOf(profile, ch);
    cJSON* o = cJSON_CreateObject();
    // The band count written is the count of bands that follow, so the file always reads back.
    cJSON_AddNumberToObject(o, "eqSize", static_cast<double>(bands.size()));
    cJSON_AddNumberToObject(o, "gain", static_cast<double>(c.gain));
    cJSON_AddNumberToObject(o, "mute", c.mute);
    cJSON_AddNumberToObject(o, "delay", static_cast<double>(c.delay));
    cJSON_AddNumberToObject(o, "phase", c.phase);
    cJSON_AddNumberToObject(o, "bypass", c.bypass ? 1 : 0);
    cJSON* crossover = cJSON_CreateObject();
    cJSON_AddNumberToObject(crossover, "bpType", c.crossover.bpType);
    cJSON_AddItemToObject(crossover, "hp", FilterObject(c.crossover.hp));
    cJSON_AddItemToObject(crossover, "lp", FilterObject(c.crossover.lp));
    cJSON_AddItemToObject(o, "crossover", crossover);
    cJSON* eqArray = cJSON_CreateArray();
    for (const EqBand& b : bands) {
      cJSON* band = cJSON_CreateObject();
      cJSON_AddNumberToObject(band, "freq", b.freq);
      cJSON_AddNumberToObject(band, "eqFactor", static_cast<double>(b.eqFactor));
      cJSON_AddNumberToObject(band, "eqGain", static_cast<double>(b.eqGain));
      cJSON_AddNumberToObject(band, "enable", b.enable ? 1 : 0);
      cJSON_AddItemToArray(eqArray, band);
    }
    cJSON_AddItemToObject(o, "eqArray", eqArray);
    cJSON_AddItemToArray(channels, o);
  }
  return channels;
}

// The eight keys a scene carries in both documents, in the writer's order.
void AddSceneKeys(cJSON* o, const TuningProfile& p) {
  cJSON_AddItemToObject(o, "channels", ChannelsArray(p));
  cJSON* inputs = cJSON_CreateArray();
  // One row per source, each with one mask per channel. ReadSceneKeys checks both dimensions
  // exactly, so no row may be left out or shortened.
  for (const auto& masks : p.inputs) cJSON_AddItemToArray(inputs, IntArray(masks.data(), masks.size()));
  cJSON_AddItemToObject(o, "inputs", inputs);
  cJSON_AddItemToObject(o, "outputs", IntArray(p.outputs.data(), p.outputs.size()));
  cJSON_AddItemToObject(o, "linkOutputs", IntArray(p.linkOutputs.data(), p.linkOutputs.size()));
  cJSON_AddItemToObject(o, "showChEqualizer", IntArray(p.showChEqualizer.data(), p.showChEqualizer.size()));
  cJSON_AddNumberToObject(o, "currChannel", p.currChannel);
  cJSON_AddNumberToObject(o, "linkMode", p.linkMode);
  cJSON_AddNumberToObject(o, "lockMode", p.lockMode);
}

// The nesting is source, then mixer input, then output channel. ReadPerSource walks the same three
// levels, so a change of order here needs the same change there.
cJSON* PerSourceArray(const std::array<std::array<std::array<int32_t, tuning::kChannelCount>, tuning::kMixInputCount>,
                                       tuning::kSourceCount>& values) {
  cJSON* array = cJSON_CreateArray();
  for (const auto& perInput : values) {
    cJSON* source = cJSON_CreateArray();
    for (const auto& perOutput : perInput) cJSON_AddItemToArray(source, IntArray(perOutput.data(), perOutput.size()));
    cJSON_AddItemToArray(array, source);
  }
  return array;
}

// The extra keys of one scene, after its old keys.
void AddSceneExtras(cJSON* o, const TuningProfile& p, uint32_t extras = kAllExtras) {
  // A flag that is not set leaves its key out altogether instead of writing a default. The readers
  // then report the key as Absent and keep the value the profile already had.
  if (extras & kExtraMixLevels) cJSON_AddItemToObject(o, "inputMixTrim", PerSourceArray(p.inputMixTrim));
  if (extras & kExtraMixPhases) cJSON_AddItemToObject(o, "inputMixPhase", PerSourceArray(p.inputMixPhase));
  if (extras & kExtraLinkPairs) {
    cJSON* pairs = cJSON_CreateArray();
    for (uint8_t b : p.linkPairs) {
      // Empty slots are dropped, so the written array may be shorter than the slot table and a
      // pair can come back in a lower slot than it left. The order of the pairs is kept.
      if (b == tuning::kNoLinkPair) continue;
      // A pair is packed into one byte with the source channel in the high four bits and the
      // destination in the low four: 0x25 is written as [2,5].
      const int32_t pair[2] = {b >> 4, b & 0x0F};
      cJSON_AddItemToArray(pairs, IntArray(pair, 2));
    }
    cJSON_AddItemToObject(o, "linkPairs", pairs);
  }
  // One flag covers two keys, the distances and the temperature. They are written together.
  if (extras & kExtraAlignment) {
    cJSON* distances = cJSON_CreateArray();
    for (float d : p.speakerDistance) cJSON_AddItemToArray(distances, cJSON_CreateNumber(static_cast<double>(d)));
    cJSON_AddItemToObject(o, "speakerDistance", distances);
    cJSON_AddNumberToObject(o, "cabinTemperature", static_cast<double>(p.cabinTemperature));
  }
}

// The extra keys of the whole unit.
void AddUnitExtras(cJSON* o, const TuningProfile& p, uint32_t extras = kAllExtras) {
  if (extras & kExtraSource) cJSON_AddNumberToObject(o, "source", p.source);
  if (extras & kExtraThreshold) cJSON_AddNumberToObject(o, "inputThreshold", p.inputThreshold);
  if (extras & kExtraPowerOff) cJSON_AddNumberToObject(o, "powerOffTime", p.powerOffTime);
  // The values are indexed by parameter id and the ids start at 1, so element 0 is skipped. The
  // first number in the file belongs to id 1, and ReadKtv shifts it back.
  if (extras & kExtraKtv)
    cJSON_AddItemToObject(o, "ktvValues", IntArray(p.ktvValues.data() + 1, tuning::kKtvParameterCount));
}

// The head belongs to the root of a document only. In a whole-device document the stored scenes
// carry neither a model number nor volumes of their own.
void AddHead(cJSON* o, const TuningProfile& p) {
  cJSON_AddNumberToObject(o, "model", kProfileModel);
  cJSON_AddStringToObject(o, "model_name", kProfileModelName);
  cJSON_AddNumberToObject(o, "mainVolume", p.mainVolume);
  cJSON_AddNumberToObject(o, "subVolume", p.subVolume);
  cJSON_AddNumberToObject(o, "mainVolumeMute", p.mainVolumeMute);
}

std::string Print(const Json& doc) {
  char* text = cJSON_PrintUnformatted(doc.get());
  // cJSON returns null when it cannot print, and that becomes an empty string. Both file writers
  // treat empty text as a failure, so a target file is never replaced by nothing.
  if (text == nullptr) return {};
  std::string out(text);
  // The text was allocated by cJSON, so it goes back through cJSON's own free function once it has
  // been copied.
  cJSON_free(text);
  return out;
}

// ---------------------------------------------------------------- reading

enum class ReadResult { Ok, CannotOpen, NotJson, WrongModel, BadContent };

// The whole file as text, or nothing when it cannot be read: a missing or unreadable file, one
// that is not a regular file, or one far larger than any profile.
std::optional<std::string> ReadFileText(const std::string& path) {
  std::string text;
  if (platform::ReadRegularFile(path, platform::kMaxReadFileSize, text) != platform::FileReadResult::Ok) {
    return std::nullopt;
  }
  return text;
}

// Folds a missing key and a value of the wrong type into one null result, because cJSON_IsNumber
// is false for null. Callers need a single test. Strings such as "5" are not converted.
const cJSON* Number(const cJSON* o, const char* key) {
  const cJSON* item = cJSON_GetObjectItem(o, key);
  return cJSON_IsNumber(item) ? item : nullptr;
}

bool ReadInt(const cJSON* o, const char* key, int32_t& out) {
  const cJSON* item = Number(o, key);
  if (item == nullptr) return false;
  // cJSON has already cut off any fraction and limited the number to the range of int: 12.9 is
  // read as 12 and 3000000000 as 2147483647. Tighter ranges are up to the caller.
  out = item->valueint;
  return true;
}

bool ReadFloat(const cJSON* o, const char* key, float& out) {
  const cJSON* item = Number(o, key);
  if (item == nullptr) return false;
  // A number beyond single precision is taken as the largest one; the setters bring it into range.
  const double v = item->valuedouble;
  // The limit is applied while the value is still a double, because converting a double outside
  // the range of float is undefined in C++. A value of 1e39 becomes about 3.4e38 this way.
  const double limit = std::numeric_limits<float>::max();
  out = static_cast<float>(v > limit ? limit : (v < -limit ? -limit : v));
  return true;
}

// An array of exactly n numbers.
bool ReadIntArray(const cJSON* o, const char* key, int32_t* out, int n) {
  const cJSON* array = cJSON_GetObjectItem(o, key);
  // The exact size test is what keeps out[i] inside the caller's buffer in the loop below. An
  // element that is not a number stops the read halfway, with the earlier elements already stored,
  // so out must be disposable when this returns false.
  if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) != n) return false;
  int i = 0;
  for (const cJSON* item = array->child; item != nullptr; item = item->next, ++i) {
    if (!cJSON_IsNumber(item)) return false;
    out[i] = item->valueint;
  }
  return true;
}

// Codes outside their tables refuse the file; the cut-off goes through its setter, and bypass
// follows the slope as it does everywhere in the model.
bool ReadFilter(const cJSON* crossover, const char* key, FilterSettings& f) {
  const cJSON* o = cJSON_GetObjectItem(crossover, key);
  if (!cJSON_IsObject(o)) return false;
  int32_t fs = 0, type = 0, slope = 0, bypass = 0;
  // All four keys must be present as numbers. The value of bypass is read only to enforce that and
  // is not copied into the filter.
  if (!ReadInt(o, "fs", fs) || !ReadInt(o, "type", type) || !ReadInt(o, "slope", slope) ||
      !ReadInt(o, "bypass", bypass))
    return false;
  // Type and slope are refused rather than clamped, and this happens before the first setter runs,
  // so a filter with a bad code is left unchanged.
  if (type < tuning::kMinFilterType || type > tuning::kMaxFilterType || slope < 0 || slope > tuning::kMaxFilterSlope)
    return false;
  f.SetFs(fs);
  f.SetType(type);
  f.SetSlope(slope);
  return true;
}

// Every entry an index the screen may use: an output channel, or -1 for none where allowed.
bool AllWithin(const std::array<int32_t, tuning::kChannelCount>& values, int32_t lo, int32_t hi) {
  for (int32_t v : values)
    if (v < lo || v > hi) return false;
  return true;
}

// "inputs", "outputs", "linkOutputs", "showChEqualizer", "currChannel", "linkMode", "lockMode" and
// "channels", in the reader's order.
bool ReadSceneKeys(const cJSON* o, TuningProfile& p) {
  const cJSON* inputs = cJSON_GetObjectItem(o, "inputs");
  // The sizes are compared before each loop, since source and ch index fixed arrays and advance
  // with the list, not with a bound of their own. The mask values themselves are taken as they
  // are.
  if (!cJSON_IsArray(inputs) || cJSON_GetArraySize(inputs) != tuning::kSourceCount) return false;
  int source = 0;
  for (const cJSON* row = inputs->child; row != nullptr; row = row->next, ++source) {
    if (!cJSON_IsArray(row) || cJSON_GetArraySize(row) != tuning::kChannelCount) return false;
    int ch = 0;
    for (const cJSON* item = row->child; item != nullptr; item = item->next, ++ch) {
      if (!cJSON_IsNumber(item)) return false;
      p.inputs[source][ch] = item->valueint;
    }
  }
  // Speaker types, link partners and the current channel index tables and controls: a file that
  // holds anything else was not written by this tool and is refused whole.
  return ReadIntArray(o, "outputs", p.outputs.data(), tuning::kChannelCount) &&
         AllWithin(p.outputs, 0, tuning::kChannelTypeCount - 1) &&
         ReadIntArray(o, "linkOutputs", p.linkOutputs.data(), tuning::kChannelCount) &&
         AllWithin(p.linkOutputs, -1, tuning::kChannelCount - 1) &&
         ReadIntArray(o, "showChEqualizer", p.showChEqualizer.data(), tuning::kChannelCount) &&
         ReadInt(o, "currChannel", p.currChannel) && p.currChannel >= 0 && p.currChannel < tuning::kChannelCount &&
         ReadInt(o, "linkMode", p.linkMode) && ReadInt(o, "lockMode", p.lockMode) &&
         ProfileFile::ReadChannels(cJSON_GetObjectItem(o, "channels"), p);
}

// The three volume keys sit at the root in both kinds of document, which is why they are read
// apart from the scene keys. They are stored without a range check.
bool ReadVolumes(const cJSON* o, TuningProfile& p) {
  return ReadInt(o, "mainVolume", p.mainVolume) && ReadInt(o, "subVolume", p.subVolume) &&
         ReadInt(o, "mainVolumeMute", p.mainVolumeMute);
}

// ---------------------------------------------------------------- extra keys
// Each is optional; one that is present must be whole and of the right shape, like every other
// key. Values that index tables are refused when outside them, levels are brought into range.

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Absent and Bad have to stay apart: an absent key leaves the old value and clears no flag, while
// a bad one makes the whole document fail.
enum class Extra { Absent, Ok, Bad };

Extra ReadPerSource(const cJSON* o, const char* key,
                    std::array<std::array<std::array<int32_t, tuning::kChannelCount>, tuning::kMixInputCount>,
                               tuning::kSourceCount>& out,
                    int32_t lo, int32_t hi) {
  const cJSON* array = cJSON_GetObjectItem(o, key);
  if (array == nullptr) return Extra::Absent;
  // Every level must have its full size, so the three indices stay within out. Numbers outside
  // lo..hi do not count as damage; with the limits 0 and 127 a level of 200 is stored as 127.
  if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) != tuning::kSourceCount) return Extra::Bad;
  int s = 0;
  for (const cJSON* source = array->child; source != nullptr; source = source->next, ++s) {
    if (!cJSON_IsArray(source) || cJSON_GetArraySize(source) != tuning::kMixInputCount) return Extra::Bad;
    int i = 0;
    for (const cJSON* input = source->child; input != nullptr; input = input->next, ++i) {
      if (!cJSON_IsArray(input) || cJSON_GetArraySize(input) != tuning::kChannelCount) return Extra::Bad;
      int ch = 0;
      for (const cJSON* item = input->child; item != nullptr; item = item->next, ++ch) {
        if (!cJSON_IsNumber(item)) return Extra::Bad;
        out[s][i][ch] = Clamp(item->valueint, lo, hi);
      }
    }
  }
  return Extra::Ok;
}

Extra ReadLinkPairs(const cJSON* o, TuningProfile& p) {
  const cJSON* array = cJSON_GetObjectItem(o, "linkPairs");
  if (array == nullptr) return Extra::Absent;
  if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) > tuning::kLinkPairSlots) return Extra::Bad;
  // All slots are emptied first, because the file may list fewer pairs than there are slots. An
  // empty array is therefore valid: it clears every link and still counts as present.
  p.linkPairs.fill(tuning::kNoLinkPair);
  int slot = 0;
  for (const cJSON* pair = array->child; pair != nullptr; pair = pair->next, ++slot) {
    if (!cJSON_IsArray(pair) || cJSON_GetArraySize(pair) != 2) return Extra::Bad;
    // The size test above guarantees two elements, so both child and next are non-null here.
    const cJSON* from = pair->child;
    const cJSON* to = from->next;
    if (!cJSON_IsNumber(from) || !cJSON_IsNumber(to)) return Extra::Bad;
    const int32_t f = from->valueint, t = to->valueint;
    // Pairs index channels, so they are refused instead of clamped; a clamped index would link a
    // different channel. A channel paired with itself is refused too.
    if (f < 0 || f >= tuning::kChannelCount || t < 0 || t >= tuning::kChannelCount || f == t) return Extra::Bad;
    // The range check keeps both numbers small enough for four bits each. From 2 to 5 gives (2 <<
    // 4) | 5 = 0x25, the form AddSceneExtras unpacks.
    p.linkPairs[slot] = static_cast<uint8_t>((f << 4) | t);
  }
  return Extra::Ok;
}

// Writes out only when the key is present and a number, so an absent key leaves the profile's
// current value alone.
Extra ReadNumberKey(const cJSON* o, const char* key, int32_t& out, int32_t lo, int32_t hi) {
  const cJSON* item = cJSON_GetObjectItem(o, key);
  if (item == nullptr) return Extra::Absent;
  if (!cJSON_IsNumber(item)) return Extra::Bad;
  out = Clamp(item->valueint, lo, hi);
  return Extra::Ok;
}

// The input source indexes the source table: outside it the file is refused.
Extra ReadSource(const cJSON* o, int32_t& out) {
  int32_t v = 0;
  // The full int range makes the clamp do nothing. A source outside the table must reach the check
  // below unchanged, or it would be turned into some other source and accepted.
  const Extra r = ReadNumberKey(o, "source", v, INT32_MIN, INT32_MAX);
  if (r != Extra::Ok) return r;
  if (!tuning::IsValidSource(v)) return Extra::Bad;
  out = v;
  return Extra::Ok;
}

// Ranges of what the processor keeps: one byte, signed for treble and bass, two for the echo delay.
constexpr int kKtvEchoDelay = 5, kKtvBass = 9, kKtvTreble = 10;

Extra ReadKtv(const cJSON* o, TuningProfile& p) {
  const cJSON* array = cJSON_GetObjectItem(o, "ktvValues");
  if (array == nullptr) return Extra::Absent;
  std::array<int32_t, tuning::kKtvParameterCount> values{};
  if (!ReadIntArray(o, "ktvValues", values.data(), tuning::kKtvParameterCount)) return Extra::Bad;
  // The file's array starts at 0 and the ids at 1, hence the id - 1. For example, 70000 in the
  // sixth position is id 6 and becomes 255, while in the fifth position, the echo delay, it
  // becomes 65535; -200 for the bass becomes -128.
  for (int id = 1; id <= tuning::kKtvParameterCount; ++id) {
    const int32_t v = values[id - 1];
    p.ktvValues[id] = id == kKtvEchoDelay                  ? Clamp(v, 0, 0xFFFF)
                      : id == kKtvBass || id == kKtvTreble ? Clamp(v, -128, 127)
                                                           : Clamp(v, 0, 0xFF);
  }
  return Extra::Ok;
}

constexpr float kMaxSpeakerDistanceCm = 10000.0f;
constexpr float kMinCabinTemperature = -40.0f;
constexpr float kMaxCabinTemperature = 70.0f;

float ClampFloat(float v, float lo, float hi) {
  return v >= lo && v <= hi ? v : (v > hi ? hi : lo);  // not a number goes to lo
}

Extra ReadAlignment(const cJSON* o, TuningProfile& p) {
  const cJSON* distances = cJSON_GetObjectItem(o, "speakerDistance");
  const cJSON* temperature = cJSON_GetObjectItem(o, "cabinTemperature");
  // Either key alone is enough for the flag to be reported. The one that is missing keeps what p
  // already held, so the flag does not prove that both values came from the file.
  if (distances == nullptr && temperature == nullptr) return Extra::Absent;
  if (distances != nullptr) {
    if (!cJSON_IsArray(distances) || cJSON_GetArraySize(distances) != tuning::kChannelCount) return Extra::Bad;
    int ch = 0;
    for (const cJSON* item = distances->child; item != nullptr; item = item->next, ++ch) {
      if (!cJSON_IsNumber(item)) return Extra::Bad;
      // The comparison is done on the double, so a huge number is limited before it is narrowed to
      // float. Negative distances become 0, and 12000 becomes 10000.
      const double v = item->valuedouble;
      p.speakerDistance[ch] = v >= 0.0 && v <= kMaxSpeakerDistanceCm ? static_cast<float>(v)
                              : v > kMaxSpeakerDistanceCm            ? kMaxSpeakerDistanceCm
                                                                     : 0.0f;
    }
  }
  if (temperature != nullptr) {
    float t = 0.0f;
    if (!ReadFloat(o, "cabinTemperature", t)) return Extra::Bad;
    p.cabinTemperature = ClampFloat(t, kMinCabinTemperature, kMaxCabinTemperature);
  }
  return Extra::Ok;
}

// Reads the scene extras into p and adds the flags of those present to found; false when one is
// damaged.
bool ReadSceneExtras(const cJSON* o, TuningProfile& p, uint32_t& found) {
  // The initialiser runs all four readers, in order, before a single result is looked at. A
  // damaged first key therefore does not stop the later ones from writing into p, so p must be a
  // copy that can be thrown away.
  const std::pair<Extra, uint32_t> results[] = {
      {ReadPerSource(o, "inputMixTrim", p.inputMixTrim, 0, 127), kExtraMixLevels},
      {ReadPerSource(o, "inputMixPhase", p.inputMixPhase, 0, 1), kExtraMixPhases},
      {ReadLinkPairs(o, p), kExtraLinkPairs},
      {ReadAlignment(o, p), kExtraAlignment},
  };
  for (const auto& [r, flag] : results) {
    if (r == Extra::Bad) return false;
    // The flag is added to what found already holds. ReadWholeText relies on this when it collects
    // scene flags and unit flags in the same word.
    if (r == Extra::Ok) found |= flag;
  }
  return true;
}

bool ReadUnitExtras(const cJSON* o, TuningProfile& p, uint32_t& found) {
  // Works like ReadSceneExtras: each reader runs first, then the results are judged. The threshold
  // and the power-off time are clamped to their ranges, while a source outside its table fails the
  // load.
  const std::pair<Extra, uint32_t> results[] = {
      {ReadSource(o, p.source), kExtraSource},
      {ReadNumberKey(o, "inputThreshold", p.inputThreshold, -61, -40), kExtraThreshold},
      {ReadNumberKey(o, "powerOffTime", p.powerOffTime, 0, 0xFFFF), kExtraPowerOff},
      {ReadKtv(o, p), kExtraKtv},
  };
  for (const auto& [r, flag] : results) {
    if (r == Extra::Bad) return false;
    if (r == Extra::Ok) found |= flag;
  }
  return true;
}

// The model check comes first: a file of other software says so rather than "damaged".
ReadResult CheckModel(const cJSON* doc) {
  const cJSON* model = Number(doc, "model");
  // Without a numeric model there is nothing to show that the file belongs to another product, so
  // it counts as damaged and not as a mismatch.
  if (model == nullptr) return ReadResult::BadContent;
  return model->valueint == kProfileModel ? ReadResult::Ok : ReadResult::WrongModel;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 6-bit value of a character, or -1 outside the alphabet. The padding sign also gives
// -1, so the decoder has to deal with it before calling this.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Each clear bit in known copies one setting from other; set bits leave p alone. Only the extras
// are touched, so the volumes and scene keys may still differ afterwards.
void TakeMissingExtras(TuningProfile& p, const TuningProfile& other, uint32_t known) {
  if (!(known & kExtraMixLevels)) p.inputMixTrim = other.inputMixTrim;
  if (!(known & kExtraMixPhases)) p.inputMixPhase = other.inputMixPhase;
  if (!(known & kExtraLinkPairs)) p.linkPairs = other.linkPairs;
  if (!(known & kExtraSource)) p.source = other.source;
  if (!(known & kExtraThreshold)) p.inputThreshold = other.inputThreshold;
  if (!(known & kExtraPowerOff)) p.powerOffTime = other.powerOffTime;
  if (!(known & kExtraKtv)) p.ktvValues = other.ktvValues;
  // Both alignment fields hang on one flag. If a file carried just one of them, the flag is set
  // and neither is taken from other.
  if (!(known & kExtraAlignment)) {
    p.speakerDistance = other.speakerDistance;
    p.cabinTemperature = other.cabinTemperature;
  }
}

std::string EncodeSceneName(const tuning::SceneName& name) {
  uint8_t bytes[2 * tuning::kSceneNameUnits];
  for (int i = 0; i < tuning::kSceneNameUnits; ++i) {
    // The low byte goes first whatever the byte order of the machine, so the same name gives the
    // same text everywhere.
    bytes[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  std::string out;
  for (size_t i = 0; i < sizeof(bytes); i += 3) {
    const size_t n = std::min<size_t>(3, sizeof(bytes) - i);
    // Three bytes form a 24-bit group that is cut into four 6-bit values. The name "AB" starts
    // with the bytes 41 00 42, group 0x410042, values 16, 16, 1 and 2, written as "QQBC". The
    // tests on n keep the last group from reading past the array: 16 bytes leave one byte over,
    // which gives two characters and "==".
    const uint32_t group = (bytes[i] << 16) | (n > 1 ? bytes[i + 1] << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += n > 1 ? kBase64[(group >> 6) & 63] : '=';
    out += n > 2 ? kBase64[group & 63] : '=';
  }
  return out;
}

bool DecodeSceneName(const std::string& text, tuning::SceneName& name) {
  uint8_t bytes[2 * tuning::kSceneNameUnits] = {};
  size_t count = 0;
  int values[4];
  int have = 0, padding = 0;
  bool complete = true;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      // Padding takes part in the group as a zero value and is counted, so that the number of real
      // bytes can be worked out when the group is full.
      values[have++] = 0;
    } else {
      const int v = Base64Value(c);
      if (v < 0) continue;
      values[have++] = v;
    }
    // Bytes are produced only from a full group of four. Characters left over at the end of the
    // text are dropped without making the result false.
    if (have < 4) continue;
    // Two padding signs mean one real byte, one means two, none means three.
    const size_t produced = padding >= 2 ? 1 : padding == 1 ? 2 : 3;
    // Tested before anything is copied, so a group is stored whole or not at all. Twenty-four
    // characters ending in "==" give 15 + 1 = 16 bytes and fit; without padding the last group
    // would need 15 + 3 = 18, so decoding stops at 15 and the final byte stays zero.
    if (count + produced > sizeof(bytes)) {
      complete = false;
      break;
    }
    const uint32_t group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    const uint8_t out[3] = {static_cast<uint8_t>(group >> 16), static_cast<uint8_t>(group >> 8),
                            static_cast<uint8_t>(group)};
    for (size_t i = 0; i < produced; ++i) bytes[count++] = out[i];
    have = 0;
    padding = 0;
  }
  for (int i = 0; i < tuning::kSceneNameUnits; ++i) {
    // Puts the units together low byte first, the reverse of EncodeSceneName. Units the text did
    // not reach are zero because the buffer started out zeroed.
    name[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return complete;
}

bool ProfileFile::ReadChannels(const cJSON* channels, TuningProfile& profile) {
  // The exact count keeps ch a valid index for the channel table and for the band capacity in the
  // loop.
  if (!cJSON_IsArray(channels) || cJSON_GetArraySize(channels) != tuning::kChannelCount) return false;
  int ch = 0;
  for (const cJSON* o = channels->child; o != nullptr; o = o->next, ++ch) {
    if (!cJSON_IsObject(o)) return false;
    ChannelSettings& c = profile.channels[ch];
    int32_t eqSize = 0, bypass = 0;
    if (!ReadInt(o, "eqSize", eqSize)) return false;
    // A band count the channel cannot hold would have the bands read past its storage.
    if (eqSize < 0 || eqSize > tuning::BandCapacityOf(ch)) return false;
    c.eqSize = eqSize;
    float gain = 0.0f, delay = 0.0f;
    // Gain and delay go into locals first so that they pass through their setters, while mute and
    // phase are stored directly as read.
    if (!ReadFloat(o, "gain", gain) || !ReadInt(o, "mute", c.mute) || !ReadFloat(o, "delay", delay) ||
        !ReadInt(o, "phase", c.phase) || !ReadInt(o, "bypass", bypass)) {
      return false;
    }
    c.SetGain(gain);
    c.SetDelay(delay);
    // Only the low byte is kept, to fit the field. ChannelsArray writes nothing but 0 or 1 here.
    c.bypass = static_cast<uint8_t>(bypass & 0xFF);
    const cJSON* crossover = cJSON_GetObjectItem(o, "crossover");
    if (!cJSON_IsObject(crossover) || !ReadInt(crossover, "bpType", c.crossover.bpType) ||
        !ReadFilter(crossover, "hp", c.crossover.hp) || !ReadFilter(crossover, "lp", c.crossover.lp)) {
      return false;
    }
    const cJSON* eqArray = cJSON_GetObjectItem(o, "eqArray");
    // The list must be as long as the announced count. Together with the capacity check above,
    // this ties the file's count to what the channel can store.
    if (!cJSON_IsArray(eqArray) || cJSON_GetArraySize(eqArray) != eqSize) return false;
    auto bands = BandsOf(profile, ch);
    size_t i = 0;
    // The loop ends with the list or the span, whichever comes first, so no band is written
    // outside the storage that BandsOf returned.
    for (const cJSON* b = eqArray->child; b != nullptr && i < bands.size(); b = b->next, ++i) {
      if (!cJSON_IsObject(b)) return false;
      EqBand& band = bands[i];
      const cJSON* enable = Number(b, "enable");
      int32_t freq = 0;
      float q = 0.0f, gain = 0.0f;
      if (!ReadInt(b, "freq", freq) || !ReadFloat(b, "eqFactor", q) || !ReadFloat(b, "eqGain", gain) ||
          enable == nullptr) {
        return false;
      }
      band.SetFreq(freq);
      band.SetFactor(q);
      band.SetGain(gain);
      // Uses the double, not the integer, so any non-zero number switches the band on; 0.5 would
      // be 0 as an integer.
      band.enable = enable->valuedouble != 0.0 ? 1 : 0;
    }
  }
  return true;
}

// Everything goes flat into one root object: head, scene keys, scene extras, unit extras. cJSON
// prints keys in the order they were added, so the order of these calls is the layout of the file.
std::string ProfileFile::SceneDocument(const TuningProfile& profile, uint32_t extras) {
  Json doc(cJSON_CreateObject());
  AddHead(doc.get(), profile);
  AddSceneKeys(doc.get(), profile);
  AddSceneExtras(doc.get(), profile, extras);
  AddUnitExtras(doc.get(), profile, extras);
  return Print(doc);
}

std::string ProfileFile::WholeDocument(const TuningProfile& live,
                                       const std::array<TuningProfile, tuning::kSceneCount>& scenes,
                                       const std::array<tuning::SceneName, tuning::kSceneCount>& sceneName,
                                       uint32_t extras) {
  Json doc(cJSON_CreateObject());
  AddHead(doc.get(), live);
  cJSON* names = cJSON_CreateArray();
  // The names are encoded because they are UTF-16 units, which need not form valid text; base64
  // keeps them byte for byte.
  for (const auto& name : sceneName) cJSON_AddItemToArray(names, cJSON_CreateString(EncodeSceneName(name).c_str()));
  cJSON_AddItemToObject(doc.get(), "sceneName", names);
  cJSON* current = cJSON_CreateObject();
  AddSceneKeys(current, live);
  AddSceneExtras(current, live, extras);
  cJSON_AddItemToObject(doc.get(), "currentProfile", current);
  cJSON* sceneArray = cJSON_CreateArray();
  // Stored scenes get scene keys and scene extras only. Volumes and unit settings are written once
  // at the root, from live.
  for (const auto& scene : scenes) {
    cJSON* o = cJSON_CreateObject();
    AddSceneKeys(o, scene);
    AddSceneExtras(o, scene, extras);
    cJSON_AddItemToArray(sceneArray, o);
  }
  cJSON_AddItemToObject(doc.get(), "sceneArray", sceneArray);
  AddUnitExtras(doc.get(), live, extras);
  return Print(doc);
}

void ProfileFile::ShowMessage(const char* text) {
  if (mDialogs != nullptr) mDialogs->ShowMsg(mOwner, "${tips}", text, {"${confirm}", "", ""}, 1);
}

void ProfileFile::ShowMessageAbout(const char* text, const std::string& path) {
  if (mDialogs != nullptr) mDialogs->ShowMsgWith(mOwner, "${tips}", text, {path}, {"${confirm}", "", ""}, 1);
}

void ProfileFile::WriteSceneFile(const TuningProfile& profile, const std::string& path) {
  const std::string text = SceneDocument(profile);
  // Text that could not be produced skips the write, so an existing file at path stays as it is
  // and the user gets the error message.
  ShowMessageAbout(
      !text.empty() && platform::WriteFileAtomically(path, text) ? "${profile_save_ok}" : "${profile_create_error}",
      path);
}

bool ProfileFile::WriteWholeFile(const TuningProfile& live,
                                 const std::array<TuningProfile, tuning::kSceneCount>& scenes,
                                 const std::array<tuning::SceneName, tuning::kSceneCount>& sceneName,
                                 const std::string& path) {
  const std::string text = WholeDocument(live, scenes, sceneName);
  return !text.empty() && platform::WriteFileAtomically(path, text);
}

bool ProfileFile::ReadSceneFile(const std::string& path, TuningProfile& target, FoundExtras* found) {
  const auto text = ReadFileText(path);
  if (!text) {
    ShowMessage("${profile_open_error}");
    return false;
  }
  // Only the failure to open is reported here; ReadSceneText reports everything else, so each
  // failed load shows one message.
  return ReadSceneText(*text, target, found);
}

bool ProfileFile::ReadSceneText(std::string_view text, TuningProfile& target, FoundExtras* found) {
  Json doc(cJSON_ParseWithLength(text.data(), text.size()));
  // A file that opened but is no profile reads as damaged, as a whole-device file does.
  ReadResult result = doc ? CheckModel(doc.get()) : ReadResult::NotJson;
  // Starting from the target and not from defaults is what gives absent extras their meaning: they
  // keep their current value, and extras.live tells which ones really came from the file.
  TuningProfile scratch = target;
  FoundExtras extras;
  if (result == ReadResult::Ok) {
    // The chain stops at the first reader that fails. Old keys come before the extras, and
    // whatever was written up to that point stays in scratch and is dropped.
    const bool ok = ReadVolumes(doc.get(), scratch) && ReadSceneKeys(doc.get(), scratch) &&
                    ReadSceneExtras(doc.get(), scratch, extras.live) && ReadUnitExtras(doc.get(), scratch, extras.live);
    result = ok ? ReadResult::Ok : ReadResult::BadContent;
  }
  if (result == ReadResult::WrongModel) {
    ShowMessage("${software_not_match}");
    DebugLog(L"read profile file error! error1\n");
    return false;
  }
  if (result != ReadResult::Ok) {
    DebugLog(L"read profile file error! error\n");
    ShowMessage("${profile_load_error}");
    DebugLog(L"read profile file error! error1\n");
    return false;
  }
  // The only place where the caller's profile changes. Any new check has to come before this line.
  target = scratch;
  if (found != nullptr) *found = extras;
  DebugLog(L"read profile file ok\n");
  return true;
}

bool ProfileFile::ReadWholeFile(const std::string& path, tuning::SceneSet& set, FoundExtras* found) {
  const auto text = ReadFileText(path);
  if (!text) {
    ShowMessage("${profile_open_error}");
    return false;
  }
  return ReadWholeText(*text, set, found);
}

bool ProfileFile::ReadWholeText(std::string_view text, tuning::SceneSet& set, FoundExtras* found) {
  Json doc(cJSON_ParseWithLength(text.data(), text.size()));
  ReadResult result = doc ? CheckModel(doc.get()) : ReadResult::NotJson;
  // The scratch copy lives on the heap: eleven profiles are too much for a worker's stack. It is
  // made only for a document worth reading.
  std::unique_ptr<tuning::SceneSet> scratch;
  FoundExtras extras;
  if (result == ReadResult::Ok) {
    // Copies the whole set, so that whatever the document does not carry survives the assignment
    // at the end.
    scratch = std::make_unique<tuning::SceneSet>(set);
    bool ok = ReadVolumes(doc.get(), scratch->live);
    const cJSON* names = cJSON_GetObjectItem(doc.get(), "sceneName");
    // The count must match exactly, because k indexes the name table without a check of its own.
    ok = ok && cJSON_IsArray(names) && cJSON_GetArraySize(names) == tuning::kSceneCount;
    if (ok) {
      int k = 0;
      for (const cJSON* name = names->child; name != nullptr && ok; name = name->next, ++k) {
        ok = cJSON_IsString(name);
        // The result of the decoder is not used: a name that is too long is cut to what fits and
        // does not fail the load.
        if (ok) DecodeSceneName(name->valuestring, scratch->sceneName[k]);
      }
    }
    const cJSON* current = cJSON_GetObjectItem(doc.get(), "currentProfile");
    // The live profile is filled from two levels: its volumes from the root above, its scene keys
    // and extras from this object.
    ok = ok && cJSON_IsObject(current) && ReadSceneKeys(current, scratch->live) &&
         ReadSceneExtras(current, scratch->live, extras.live);
    const cJSON* sceneArray = cJSON_GetObjectItem(doc.get(), "sceneArray");
    ok = ok && cJSON_IsArray(sceneArray) && cJSON_GetArraySize(sceneArray) == tuning::kSceneCount;
    if (ok) {
      int k = 0;
      for (const cJSON* scene = sceneArray->child; scene != nullptr && ok; scene = scene->next, ++k) {
        // Each scene has its own flag word, since one scene may carry extras that another lacks.
        // The scene objects hold no volumes or unit settings, so those fields keep what the set
        // had before.
        ok = cJSON_IsObject(scene) && ReadSceneKeys(scene, scratch->scenes[k]) &&
             ReadSceneExtras(scene, scratch->scenes[k], extras.scenes[k]);
      }
    }
    // Unit settings come from the root and go into live only. Their flags join the live scene's
    // flags in the same word, which works because the two groups use different bits.
    ok = ok && ReadUnitExtras(doc.get(), scratch->live, extras.live);
    result = ok ? ReadResult::Ok : ReadResult::BadContent;
  }
  if (result == ReadResult::WrongModel) {
    ShowMessage("${software_not_match}");
    DebugLog(L"read profile file error! error1\n");
    return false;
  }
  if (result != ReadResult::Ok) {
    DebugLog(L"read profile file error! error\n");
    ShowMessage("${profile_load_error}");
    DebugLog(L"read profile file error! error1\n");
    return false;
  }
  // The scratch set exists whenever this line is reached, since the result can be Ok only after
  // the block that creates it. Live profile, scenes and names are replaced together.
  set = *scratch;
  if (found != nullptr) *found = extras;
  DebugLog(L"read profile file ok\n");
  return true;
}

}  // namespace profiles
