// The keys that later files carry beyond the first format: they round-trip, older files load
// exactly as before, and files written now stay readable by a reader that knows only the old keys.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "profiles/ProfileFile.h"

using namespace profiles;
using tuning::SceneSet;
using tuning::TuningProfile;

namespace {

// Every extra setting moved off its default.
TuningProfile WithExtras(int seed) {
  TuningProfile p;
  for (int s = 0; s < tuning::kSourceCount; ++s)
    for (int i = 0; i < tuning::kMixInputCount; ++i)
      for (int o = 0; o < tuning::kChannelCount; ++o) {
        p.inputMixTrim[s][i][o] = (s * 31 + i * 7 + o + seed) % 101;
        p.inputMixPhase[s][i][o] = (s + i + o + seed) % 2;
      }
  p.linkMode = 1;
  p.lockMode = 1;
  p.linkPairs = {0x01, 0x23, 0x67, tuning::kNoLinkPair};
  p.source = 5 - seed % 3;
  p.inputThreshold = -47 - seed % 5;
  p.powerOffTime = 750 + seed;
  for (int id = 1; id <= tuning::kKtvParameterCount; ++id) p.ktvValues[id] = id * 3 + seed;
  p.ktvValues[5] = 300;  // echo delay: two bytes
  p.ktvValues[9] = -6;   // bass: signed
  p.speakerDistance = {95.5f, 120.0f, 140.25f, 150.0f, 0.0f, 110.0f, 180.0f, 180.0f};
  p.cabinTemperature = 31.5f;
  return p;
}

struct JsonDoc {
  explicit JsonDoc(const std::string& text) : doc(cJSON_Parse(text.c_str())) {}
  ~JsonDoc() { cJSON_Delete(doc); }
  cJSON* doc;
};

// Removes the keys a reader of the first format does not know, at any depth of the objects
// that carry a scene.
void StripExtraKeys(cJSON* o) {
  static const char* const kExtra[] = {"inputMixTrim",    "inputMixPhase",    "linkPairs",
                                       "speakerDistance", "cabinTemperature", "source",
                                       "inputThreshold",  "powerOffTime",     "ktvValues"};
  for (const char* key : kExtra) cJSON_DeleteItemFromObjectCaseSensitive(o, key);
  if (cJSON* current = cJSON_GetObjectItemCaseSensitive(o, "currentProfile")) StripExtraKeys(current);
  if (cJSON* scenes = cJSON_GetObjectItemCaseSensitive(o, "sceneArray"))
    for (cJSON* scene = scenes->child; scene != nullptr; scene = scene->next) StripExtraKeys(scene);
}

std::string Print(cJSON* o) {
  char* text = cJSON_PrintUnformatted(o);
  std::string out(text);
  cJSON_free(text);
  return out;
}

// The first reader looks keys up ignoring letter case and takes the first match: a new key that
// matched an old one that way would be read in its place.
void ExpectNoKeyShadowsAnOldOne(const cJSON* o, const std::vector<std::string>& oldKeys) {
  for (const cJSON* item = o->child; item != nullptr; item = item->next) {
    for (const std::string& old : oldKeys) {
      if (strcasecmp(item->string, old.c_str()) == 0) {
        EXPECT_EQ(item, cJSON_GetObjectItem(o, old.c_str())) << item->string << " comes before " << old;
      }
    }
  }
}

class ExtraKeyFiles : public ::testing::Test {
 protected:
  ScriptedDialogs dialogs;
  ProfileFile file{7, &dialogs};
};

}  // namespace

TEST_F(ExtraKeyFiles, SceneFileCarriesEveryExtraSettingAndSaysWhichItFound) {
  const TuningProfile original = WithExtras(0);
  TuningProfile loaded;
  FoundExtras found;
  ASSERT_TRUE(file.ReadSceneText(ProfileFile::SceneDocument(original), loaded, &found));
  loaded.model = original.model;
  EXPECT_EQ(loaded, original);
  EXPECT_EQ(found.live, kAllExtras);

  // Written with only some of them: only those are read, the rest stays as the target had it.
  TuningProfile target;
  target.powerOffTime = 5;
  ASSERT_TRUE(file.ReadSceneText(ProfileFile::SceneDocument(original, kExtraKtv | kExtraLinkPairs), target, &found));
  EXPECT_EQ(found.live, kExtraKtv | kExtraLinkPairs);
  EXPECT_EQ(target.ktvValues, original.ktvValues);
  EXPECT_EQ(target.linkPairs, original.linkPairs);
  EXPECT_EQ(target.powerOffTime, 5);
  EXPECT_EQ(target.inputMixTrim, TuningProfile().inputMixTrim);
}

TEST_F(ExtraKeyFiles, WholeDeviceFileKeepsTheExtrasOfEveryScene) {
  auto original = std::make_unique<SceneSet>();
  original->live = WithExtras(0);
  for (int k = 0; k < tuning::kSceneCount; ++k) {
    original->scenes[k] = WithExtras(k + 1);
    // The unit's settings are carried once, by the live settings.
    const TuningProfile plain;
    original->scenes[k].source = plain.source;
    original->scenes[k].inputThreshold = plain.inputThreshold;
    original->scenes[k].powerOffTime = plain.powerOffTime;
    original->scenes[k].ktvValues = plain.ktvValues;
  }
  auto loaded = std::make_unique<SceneSet>();
  FoundExtras found;
  ASSERT_TRUE(file.ReadWholeText(ProfileFile::WholeDocument(original->live, original->scenes, original->sceneName),
                                 *loaded, &found));
  loaded->live.model = original->live.model;
  EXPECT_EQ(loaded->live, original->live);
  for (int k = 0; k < tuning::kSceneCount; ++k) {
    EXPECT_EQ(loaded->scenes[k], original->scenes[k]) << "scene " << k + 1;
    EXPECT_EQ(found.scenes[k], kAllExtras & ~kUnitExtras) << "scene " << k + 1;
  }
  EXPECT_EQ(found.live, kAllExtras);
}

TEST_F(ExtraKeyFiles, AFileOfTheFirstFormatLoadsExactlyAsBefore) {
  // What the tool wrote before the extras existed: the same document without them.
  const TuningProfile written = WithExtras(0);
  TuningProfile target = WithExtras(4);
  target.channels[2].gain = -20.0f;
  const TuningProfile before = target;
  FoundExtras found;
  found.live = 99;
  ASSERT_TRUE(file.ReadSceneText(ProfileFile::SceneDocument(written, 0), target, &found));
  EXPECT_EQ(found.live, 0u);
  // The old keys are read, every extra setting is left as it was.
  EXPECT_EQ(target.channels, written.channels);
  EXPECT_EQ(target.inputMixTrim, before.inputMixTrim);
  EXPECT_EQ(target.inputMixPhase, before.inputMixPhase);
  EXPECT_EQ(target.linkPairs, before.linkPairs);
  EXPECT_EQ(target.source, before.source);
  EXPECT_EQ(target.inputThreshold, before.inputThreshold);
  EXPECT_EQ(target.powerOffTime, before.powerOffTime);
  EXPECT_EQ(target.ktvValues, before.ktvValues);
  EXPECT_EQ(target.speakerDistance, before.speakerDistance);
  EXPECT_EQ(target.cabinTemperature, before.cabinTemperature);
}

TEST_F(ExtraKeyFiles, FilesWrittenNowHoldTheFirstFormatWholeUnderTheExtras) {
  // The first reader's rules: the listed keys are looked up ignoring case, each must have its
  // type and size, and keys it does not list are skipped. So a document is read by it exactly
  // as the same document without the new keys, as long as no new key shadows an old one.
  auto set = std::make_unique<SceneSet>();
  set->live = WithExtras(0);
  for (int k = 0; k < tuning::kSceneCount; ++k) set->scenes[k] = WithExtras(k + 1);
  const std::vector<std::string> sceneKeys = {
      "model",   "model_name",  "mainVolume",      "subVolume",   "mainVolumeMute", "channels", "inputs",
      "outputs", "linkOutputs", "showChEqualizer", "currChannel", "linkMode",       "lockMode"};
  const std::vector<std::string> wholeKeys = {"model",          "model_name", "mainVolume",     "subVolume",
                                              "mainVolumeMute", "sceneName",  "currentProfile", "sceneArray"};

  JsonDoc scene(ProfileFile::SceneDocument(set->live));
  ASSERT_NE(scene.doc, nullptr);
  ExpectNoKeyShadowsAnOldOne(scene.doc, sceneKeys);
  StripExtraKeys(scene.doc);
  EXPECT_EQ(Print(scene.doc), ProfileFile::SceneDocument(set->live, 0));

  JsonDoc whole(ProfileFile::WholeDocument(set->live, set->scenes, set->sceneName));
  ASSERT_NE(whole.doc, nullptr);
  ExpectNoKeyShadowsAnOldOne(whole.doc, wholeKeys);
  ExpectNoKeyShadowsAnOldOne(cJSON_GetObjectItem(whole.doc, "currentProfile"), sceneKeys);
  for (const cJSON* s = cJSON_GetObjectItem(whole.doc, "sceneArray")->child; s != nullptr; s = s->next)
    ExpectNoKeyShadowsAnOldOne(s, sceneKeys);
  StripExtraKeys(whole.doc);
  EXPECT_EQ(Print(whole.doc), ProfileFile::WholeDocument(set->live, set->scenes, set->sceneName, 0));

  // And the reader of today, given the stripped document, reads the old keys the same way.
  TuningProfile fromStripped = WithExtras(7);
  ASSERT_TRUE(file.ReadSceneText(ProfileFile::SceneDocument(set->live, 0), fromStripped));
  EXPECT_EQ(fromStripped.channels, set->live.channels);
  EXPECT_EQ(fromStripped.inputs, set->live.inputs);
}

TEST_F(ExtraKeyFiles, DamagedExtraKeysRefuseTheFileAndLevelsAreBroughtIntoRange) {
  const std::string good = ProfileFile::SceneDocument(WithExtras(0));
  auto with = [&](const char* key, const char* json) {
    JsonDoc d(good);
    cJSON_ReplaceItemInObjectCaseSensitive(d.doc, key, cJSON_Parse(json));
    return Print(d.doc);
  };
  const struct {
    const char* key;
    const char* value;
  } refused[] = {
      {"source", "7"},                                   // outside the source table
      {"source", "\"hi\""},                              // not a number
      {"linkPairs", "[[0,8]]"},                          // no output 9
      {"linkPairs", "[[2,2]]"},                          // an output linked to itself
      {"linkPairs", "[[0,1],[2,3],[4,5],[6,7],[0,1]]"},  // more pairs than slots
      {"linkPairs", "[[0]]"},
      {"inputMixTrim", "[[[1]]]"},  // wrong shape
      {"ktvValues", "[1,2,3]"},     // ids 1..10 all needed
      {"speakerDistance", "[1,2,3,4,5,6,7]"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    TuningProfile target;
    target.mainVolume = -33;
    const TuningProfile before = target;
    dialogs.shown.clear();
    EXPECT_FALSE(file.ReadSceneText(with(c.key, c.value), target));
    EXPECT_EQ(dialogs.LastText(), "${profile_load_error}");
    EXPECT_EQ(target, before);
  }

  TuningProfile p;
  ASSERT_TRUE(file.ReadSceneText(with("inputThreshold", "-100"), p));
  EXPECT_EQ(p.inputThreshold, -61);
  ASSERT_TRUE(file.ReadSceneText(with("ktvValues", "[999,-5,1,1,70000,1,1,1,-300,300]"), p));
  EXPECT_EQ(p.ktvValues[1], 255);
  EXPECT_EQ(p.ktvValues[2], 0);
  EXPECT_EQ(p.ktvValues[5], 0xFFFF);
  EXPECT_EQ(p.ktvValues[9], -128);
  EXPECT_EQ(p.ktvValues[10], 127);
  ASSERT_TRUE(file.ReadSceneText(with("speakerDistance", "[-5,1e30,0,0,0,0,0,0]"), p));
  EXPECT_EQ(p.speakerDistance[0], 0.0f);
  EXPECT_EQ(p.speakerDistance[1], 10000.0f);
}
