/*
 * Builds tuning profiles with known values, passes them through the profile writers and readers,
 * and compares what comes back with what went in. The helpers supply the material: one fills a
 * profile from a seed, others edit a single value in a valid JSON document, so a refused file can
 * be traced to that edit. Each fixture test works in its own folder, and a scripted dialog object
 * records the messages that the readers and writers raise. Since a message stays recorded until
 * cleared, loops empty that record before the call they examine. A target is filled with values
 * unlike the file's before a load that should fail, so that a partial load shows up.
 */
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ScriptedDialogs.h"
#include "profiles/ProfileFile.h"
#include "tuning/ModelHelpers.h"

using namespace profiles;
using tuning::SceneSet;
using tuning::TuningProfile;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers that depend on the
// content check for emptiness first.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the text is written out before
// the next line reads the file. Opening also truncates, which lets the case loops reuse one path.
void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A profile with every field moved off its default, fractional values included.
TuningProfile ChangedProfile(int seed) {
  // Values have to stay inside the reader's limits, otherwise it would adjust them and the round
  // trips would differ. With seed 10, the highest used here, channel 7 has a level of -3.7 - 1.7 =
  // -5.4 dB and a delay of about 2.67 ms, within -60..0 and 0..15.
  TuningProfile p;
  p.mainVolume = -17 + seed;
  p.subVolume = 4;
  p.mainVolumeMute = 1;
  for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
    auto& c = p.channels[ch];
    c.gain = -3.7f - 0.1f * static_cast<float>(ch + seed);
    c.mute = ch % 2;
    c.delay = 0.021f * static_cast<float>(ch + 1) + 2.5f;
    c.phase = 1 - ch % 2;
    c.bypass = 0;
    c.crossover.bpType = 3;
    c.crossover.hp = {80 + ch, 2, 4, 0};
    c.crossover.lp = {12000 - ch, 3, 8, 0};
    int i = 0;
    // The band count comes from the channel, so the loop follows BandsOf and not a fixed number.
    // For the 11 bands of channel 7 with seed 0, gains run from 2.3 down to -3.7 and frequencies
    // from 25 to 995; bands 0, 3, 6 and 9 are switched off.
    for (auto& b : tuning::BandsOf(p, ch)) {
      b.eqGain = 2.3f - 0.6f * static_cast<float>(i);
      b.eqFactor = 1.41f + 0.01f * static_cast<float>(i);
      b.freq = 25 + 97 * i + seed;
      b.enable = static_cast<uint8_t>(i % 3 != 0);
      ++i;
    }
  }
  // The remainder keeps the value in 0..63 for higher seeds: source 6, channel 7 and seed 10 give
  // 65, which becomes 1.
  for (int s = 0; s < tuning::kSourceCount; ++s)
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) p.inputs[s][ch] = (s * 8 + ch + seed) % 64;
  p.outputs = {1, 2, 3, 4, 5, 7, 22, 23};
  // Links are mutual: outputs 0 and 1 name each other, as do 6 and 7. An entry of -1 means no link
  // and is the lowest value the reader accepts.
  p.linkOutputs = {1, 0, -1, -1, -1, -1, 7, 6};
  p.showChEqualizer = {1, 0, 1, 0, 1, 0, 1, 0};
  p.currChannel = 5;
  p.linkMode = 1;
  p.lockMode = 1;
  return p;
}

// Starts from a zeroed name, so that two names built from the same text compare equal over their
// full length.
tuning::SceneName Name(std::u16string_view text) {
  tuning::SceneName n{};
  tuning::SetSceneName(n, text);
  return n;
}

class ProfileFiles : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's folder.
  // Removing the folder first clears what a killed run with the same id may have left, which
  // matters to the test that counts directory entries.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tavrin-profiles-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  // Declared before the file object, which holds a pointer to it: members are built in this order
  // and destroyed in reverse, so the dialogs outlive their user.
  ScriptedDialogs dialogs;
  ProfileFile file{7, &dialogs};
};

}  // namespace

TEST_F(ProfileFiles, SceneFileRoundTripKeepsEveryValue) {
  const TuningProfile original = ChangedProfile(0);
  const std::string path = (dir / "club.spf").string();
  file.WriteSceneFile(original, path);
  // The writer's outcome is taken from the dialog it raises. Stopping here on failure avoids
  // misleading errors from reading a file that was never written.
  ASSERT_EQ(dialogs.LastText(), "${profile_save_ok}");
  EXPECT_EQ(dialogs.shown.back().args, std::vector<std::string>{path}) << "the message says where";
  EXPECT_EQ(dialogs.shown.back().title, "${tips}");
  EXPECT_EQ(dialogs.shown.back().button, "${confirm}");

  TuningProfile loaded;
  ASSERT_TRUE(file.ReadSceneFile(path, loaded));
  // Fields the file does not carry (handshake values, KTV, ...) are not compared.
  loaded.model = original.model;
  EXPECT_EQ(loaded, original);
}

TEST_F(ProfileFiles, WholeDeviceRoundTripKeepsScenesAndNames) {
  auto original = std::make_unique<SceneSet>();
  original->live = ChangedProfile(0);
  for (int k = 0; k < tuning::kSceneCount; ++k) {
    original->scenes[k] = ChangedProfile(k + 1);
    original->scenes[k].mainVolume = original->live.mainVolume;  // scenes carry no volumes of their own
    original->scenes[k].subVolume = original->live.subVolume;
    original->scenes[k].mainVolumeMute = original->live.mainVolumeMute;
  }
  original->sceneName[0] = Name(u"Club");
  original->sceneName[3] = Name(u"\u591c\u95f4\u6a21\u5f0f");  // Chinese
  original->sceneName[9] = Name(u"12345678");                  // all eight units
  const std::string path = (dir / "car.wpf").string();
  ASSERT_TRUE(file.WriteWholeFile(original->live, original->scenes, original->sceneName, path));
  EXPECT_TRUE(dialogs.shown.empty()) << "the whole-device writer leaves messages to its caller";

  auto loaded = std::make_unique<SceneSet>();
  // The comparison below covers whole profiles, volumes included, while the file holds none for a
  // scene. The targets therefore start with the live values: -17, 4 and 1.
  for (auto& scene : loaded->scenes) {
    scene.mainVolume = original->live.mainVolume;
    scene.subVolume = original->live.subVolume;
    scene.mainVolumeMute = original->live.mainVolumeMute;
  }
  ASSERT_TRUE(file.ReadWholeFile(path, *loaded));
  EXPECT_EQ(loaded->live, original->live);
  for (int k = 0; k < tuning::kSceneCount; ++k) EXPECT_EQ(loaded->scenes[k], original->scenes[k]) << "scene " << k + 1;
  EXPECT_EQ(loaded->sceneName, original->sceneName);
}

TEST_F(ProfileFiles, SavedSceneFileMatchesTheKnownText) {
  // The golden file holds a default profile with just these two changes, so changing a default or
  // either value here means the golden file must change too.
  TuningProfile p;
  p.channels[0].gain = -2.5f;
  p.channels[6].delay = 1.25f;
  // The keys of the first format, byte for byte; the extra keys follow them.
  const std::string text = ProfileFile::SceneDocument(p, 0);
  const std::string golden = ReadText(fs::path(TAVRIN_TEST_DATA) / "default-scene.spf");
  // A missing golden file reads as empty. This check reports that plainly, and also keeps size() -
  // 1 below from wrapping around to a huge number.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(text, golden);
  const std::string full = ProfileFile::SceneDocument(p);
  // The last character is left out because it is the closing brace in the golden text but a comma
  // where the extra keys follow. For example, {"a":1} and {"a":1,"b":2} agree in their first six
  // characters.
  EXPECT_EQ(full.substr(0, golden.size() - 1), golden.substr(0, golden.size() - 1));
  // The stored single-precision Q of 5.8 prints with the digits that give the same double back.
  EXPECT_NE(text.find("\"eqFactor\":5.8000001907348633"), std::string::npos);
  // The text ends on its closing brace. A line break added to the golden file by an editor would
  // break the equality above.
  EXPECT_NE(text.back(), '\n');
}

TEST_F(ProfileFiles, SceneNamesDecodeWithinSixteenBytes) {
  tuning::SceneName n{};
  // A name is eight 16-bit units, 16 bytes, which Base64 turns into 24 characters: five full
  // groups for 15 bytes, then a group with two padding signs for the last byte.
  EXPECT_TRUE(DecodeSceneName(EncodeSceneName(Name(u"Club")), n));
  EXPECT_EQ(n, Name(u"Club"));
  EXPECT_EQ(EncodeSceneName(Name(u"")), "AAAAAAAAAAAAAAAAAAAAAA==");

  // 32 characters would give 24 bytes: the first five groups (15 bytes) are kept, byte 16 stays 0.
  const std::string tooLong = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY";
  // The result is false, yet the name is still written with what fitted. A caller that wants the
  // old name kept on failure must decode into a separate variable.
  EXPECT_FALSE(DecodeSceneName(tooLong, n));
  // Each unit takes its low byte first: the bytes A and B make 0x4241. The fifteenth byte, O,
  // fills the low half of the last unit, whose high half stays zero.
  const char16_t expected[8] = {u'A' | u'B' << 8, u'C' | u'D' << 8, u'E' | u'F' << 8, u'G' | u'H' << 8,
                                u'I' | u'J' << 8, u'K' | u'L' << 8, u'M' | u'N' << 8, u'O'};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(n[i], expected[i]) << i;

  // Characters outside the alphabet are skipped.
  EXPECT_TRUE(DecodeSceneName("QwB\nsAHU\tAYgAA AAAAAAAAAA==", n));
  // The name still held the eight units of the oversized text, so this equality also shows that
  // those beyond the four letters were overwritten.
  EXPECT_EQ(n, Name(u"Club"));
}

namespace {

// Edits one value of a valid scene document.
std::string EditScene(const std::function<void(cJSON*)>& edit) {
  // Starts from a full document, extra keys included, that would load as it stands. The parsed
  // tree belongs to this function and is deleted below, so an edit may change or detach its
  // children but must not free the root.
  cJSON* doc = cJSON_Parse(ProfileFile::SceneDocument(ChangedProfile(0)).c_str());
  edit(doc);
  char* text = cJSON_PrintUnformatted(doc);
  // cJSON allocates the printed text, so it is copied into the string and then released with
  // cJSON_free, separately from the tree.
  std::string out(text);
  cJSON_free(text);
  cJSON_Delete(doc);
  return out;
}

// The returned node still belongs to the document; edits change it in place and must not delete
// it.
cJSON* Channel(cJSON* doc, int ch) {
  return cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "channels"), ch);
}

}  // namespace

TEST_F(ProfileFiles, SceneFileFailuresLeaveTheProfileAsItWas) {
  const struct {
    const char* name;
    std::string text;
    const char* message;  // nullptr: the file is accepted
  } cases[] = {
      {"empty file", "", "${profile_load_error}"},
      {"white space only", " \n\t ", "${profile_load_error}"},
      {"not JSON", "{\"model\":53,", "${profile_load_error}"},
      {"model 52", EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetObjectItem(d, "model"), 52); }),
       "${software_not_match}"},
      {"model missing", EditScene([](cJSON* d) { cJSON_DeleteItemFromObject(d, "model"); }), "${profile_load_error}"},
      {"model as text", EditScene([](cJSON* d) { cJSON_ReplaceItemInObject(d, "model", cJSON_CreateString("53")); }),
       "${profile_load_error}"},
      {"one band fewer than eqSize",
       EditScene([](cJSON* d) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(Channel(d, 2), "eqArray"), 0); }),
       "${profile_load_error}"},
      {"six channels", EditScene([](cJSON* d) {
         // The higher index goes first because a deletion shifts the later items down. Removing 6
         // first would leave nothing at index 7, and seven channels would remain.
         cJSON_DeleteItemFromArray(cJSON_GetObjectItem(d, "channels"), 7);
         cJSON_DeleteItemFromArray(cJSON_GetObjectItem(d, "channels"), 6);
       }),
       "${profile_load_error}"},
      {"eqSize beyond the channel's 11 bands", EditScene([](cJSON* d) {
         // The array grows to 12 along with eqSize, so the two still agree and the refusal can
         // only come from the limit of 11 bands. The band is duplicated because a cJSON node can
         // sit in one list only.
         cJSON* ch = Channel(d, 7);
         cJSON_SetNumberValue(cJSON_GetObjectItem(ch, "eqSize"), 12);
         cJSON* bands = cJSON_GetObjectItem(ch, "eqArray");
         cJSON_AddItemToArray(bands, cJSON_Duplicate(cJSON_GetArrayItem(bands, 0), true));
       }),
       "${profile_load_error}"},
      {"negative eqSize",
       EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetObjectItem(Channel(d, 0), "eqSize"), -1); }),
       "${profile_load_error}"},
      {"inputs of six sources",
       EditScene([](cJSON* d) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(d, "inputs"), 0); }),
       "${profile_load_error}"},
      {"band gain as text", EditScene([](cJSON* d) {
         cJSON* band = cJSON_GetArrayItem(cJSON_GetObjectItem(Channel(d, 1), "eqArray"), 3);
         // The text would convert to a valid gain, so this case checks that the type counts and no
         // conversion is tried. The replacement node passes to the tree, which frees the old one.
         cJSON_ReplaceItemInObject(band, "eqGain", cJSON_CreateString("1.5"));
       }),
       "${profile_load_error}"},
      {"hp missing",
       EditScene([](cJSON* d) { cJSON_DeleteItemFromObject(cJSON_GetObjectItem(Channel(d, 0), "crossover"), "hp"); }),
       "${profile_load_error}"},
      // Indices and codes outside their tables: no file of this tool holds them.
      {"currChannel 50", EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetObjectItem(d, "currChannel"), 50); }),
       "${profile_load_error}"},
      {"currChannel -1", EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetObjectItem(d, "currChannel"), -1); }),
       "${profile_load_error}"},
      {"linkOutputs 99", EditScene([](cJSON* d) {
         cJSON_SetNumberValue(cJSON_GetArrayItem(cJSON_GetObjectItem(d, "linkOutputs"), 3), 99);
       }),
       "${profile_load_error}"},
      {"linkOutputs -2", EditScene([](cJSON* d) {
         // One below -1, the "no link" value, so this tests the exact lower edge, while 99 above
         // is far beyond the upper one.
         cJSON_SetNumberValue(cJSON_GetArrayItem(cJSON_GetObjectItem(d, "linkOutputs"), 0), -2);
       }),
       "${profile_load_error}"},
      {"outputs 77",
       EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetArrayItem(cJSON_GetObjectItem(d, "outputs"), 7), 77); }),
       "${profile_load_error}"},
      {"outputs 25",
       EditScene([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetArrayItem(cJSON_GetObjectItem(d, "outputs"), 0), 25); }),
       "${profile_load_error}"},
      {"filter type 9", EditScene([](cJSON* d) {
         cJSON* hp = cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(d, 4), "crossover"), "hp");
         cJSON_SetNumberValue(cJSON_GetObjectItem(hp, "type"), 9);
       }),
       "${profile_load_error}"},
      {"filter type 0", EditScene([](cJSON* d) {
         // The high-pass case above takes a code that is too high, this low-pass case one that is
         // too low; the slope cases below swap the two filters.
         cJSON* lp = cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(d, 0), "crossover"), "lp");
         cJSON_SetNumberValue(cJSON_GetObjectItem(lp, "type"), 0);
       }),
       "${profile_load_error}"},
      {"slope 200", EditScene([](cJSON* d) {
         cJSON* lp = cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(d, 6), "crossover"), "lp");
         cJSON_SetNumberValue(cJSON_GetObjectItem(lp, "slope"), 200);
       }),
       "${profile_load_error}"},
      {"slope -1", EditScene([](cJSON* d) {
         cJSON* hp = cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(d, 1), "crossover"), "hp");
         cJSON_SetNumberValue(cJSON_GetObjectItem(hp, "slope"), -1);
       }),
       "${profile_load_error}"},
      {"extra keys, other case, no model_name", EditScene([](cJSON* d) {
         cJSON_AddStringToObject(d, "comment", "tuned at night");
         cJSON_AddNumberToObject(Channel(d, 0), "color", 3);
         // Detaching hands the node over without freeing it, so the same value returns under the
         // new spelling. It now sits at the end of the object, so the load must also cope with a
         // changed key order.
         cJSON* volume = cJSON_DetachItemFromObject(d, "mainVolume");
         cJSON_AddItemToObject(d, "MainVolume", volume);
         cJSON_DeleteItemFromObject(d, "model_name");
       }),
       nullptr},
      {"other model_name",
       EditScene([](cJSON* d) { cJSON_ReplaceItemInObject(d, "model_name", cJSON_CreateString("other")); }), nullptr},
  };
  for (const auto& c : cases) {
    dialogs.shown.clear();
    const fs::path path = dir / "case.spf";
    WriteText(path, c.text);
    // Seed 3 differs from the seed 0 in the file, so both outcomes are visible: channel 0 has a
    // level of -4.0 before the load and -3.7 after a successful one.
    TuningProfile target = ChangedProfile(3);
    const TuningProfile before = target;
    const bool ok = file.ReadSceneFile(path.string(), target);
    if (c.message == nullptr) {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_TRUE(dialogs.shown.empty()) << c.name << ": " << dialogs.LastText();
      EXPECT_EQ(target.channels, ChangedProfile(0).channels) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(dialogs.LastText(), c.message) << c.name;
      // Compares the whole profile, not just the edited field. Several cases break a value deep in
      // the document, after others that are valid, so the reader must not hand over values before
      // the last check has passed.
      EXPECT_EQ(target, before) << c.name << ": a failed load changes nothing";
    }
  }
}

// Continuous values out of range are taken at the nearest end of their range (a cut-off by its
// setter's rule), so that nothing out of range reaches the curve or the processor.
TEST_F(ProfileFiles, ContinuousValuesOutOfRangeAreBroughtIntoRange) {
  // These helpers reach band 5 of channel 2, the channel itself and its high-pass filter. The
  // checks in the table read the same places, so an index changed here must change there too.
  auto band = [](cJSON* d, const char* key, double v) {
    cJSON_SetNumberValue(cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(Channel(d, 2), "eqArray"), 5), key),
                         v);
  };
  auto channel = [](cJSON* d, const char* key, double v) {
    cJSON_SetNumberValue(cJSON_GetObjectItem(Channel(d, 2), key), v);
  };
  auto hpFs = [](cJSON* d, double v) {
    cJSON* hp = cJSON_GetObjectItem(cJSON_GetObjectItem(Channel(d, 2), "crossover"), "hp");
    cJSON_SetNumberValue(cJSON_GetObjectItem(hp, "fs"), v);
  };
  // The expected limits are exact in single precision, so == is sound here. The value 1e300 does
  // not fit a float at all, so it must be limited while still a double. The last row is the
  // exception to the nearest end: a cut-off of 100000 goes to 20, the bottom of the scale.
  const struct {
    const char* name;
    std::function<void(cJSON*)> edit;
    std::function<bool(const TuningProfile&)> holds;
  } cases[] = {
      {"Q 0", [&](cJSON* d) { band(d, "eqFactor", 0); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].eqFactor == 0.5f; }},
      {"Q 1e300", [&](cJSON* d) { band(d, "eqFactor", 1e300); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].eqFactor == 9.0f; }},
      {"band gain -40", [&](cJSON* d) { band(d, "eqGain", -40); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].eqGain == -18.0f; }},
      {"band gain 99", [&](cJSON* d) { band(d, "eqGain", 99); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].eqGain == 18.0f; }},
      {"band at 50 kHz", [&](cJSON* d) { band(d, "freq", 50000); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].freq == 20000; }},
      {"band at 0 Hz", [&](cJSON* d) { band(d, "freq", 0); },
       [](const TuningProfile& p) { return tuning::BandsOf(p, 2)[5].freq == 20; }},
      {"level +12 dB", [&](cJSON* d) { channel(d, "gain", 12); },
       [](const TuningProfile& p) { return p.channels[2].gain == 0.0f; }},
      {"level -200 dB", [&](cJSON* d) { channel(d, "gain", -200); },
       [](const TuningProfile& p) { return p.channels[2].gain == -60.0f; }},
      {"delay 99 ms", [&](cJSON* d) { channel(d, "delay", 99); },
       [](const TuningProfile& p) { return p.channels[2].delay == 15.0f; }},
      {"delay -1 ms", [&](cJSON* d) { channel(d, "delay", -1); },
       [](const TuningProfile& p) { return p.channels[2].delay == 0.0f; }},
      {"high-pass at 100 kHz", [&](cJSON* d) { hpFs(d, 100000); },
       [](const TuningProfile& p) { return p.channels[2].crossover.hp.fs == 20; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "case.spf";
    WriteText(path, EditScene(c.edit));
    TuningProfile target;
    // Out-of-range numbers of this kind do not refuse the file, unlike the indices and codes of
    // the previous test; the load succeeds with adjusted values.
    ASSERT_TRUE(file.ReadSceneFile(path.string(), target)) << dialogs.LastText();
    EXPECT_TRUE(c.holds(target));
    dspmath::Curve freq{}, db{};
    target.channels[2].bypass = 0;
    // Checks the use of the adjusted values as well as the values themselves: a NaN or an infinity
    // anywhere in the decibel curve ends the test.
    ASSERT_TRUE(tuning::ComputeChannelCurve(target, 2, freq, db));
    for (double v : db) ASSERT_TRUE(std::isfinite(v)) << "the channel's curve stays a curve";
  }
}

TEST_F(ProfileFiles, WholeDeviceFailuresLeaveEverythingAsItWas) {
  auto valid = std::make_unique<SceneSet>();
  valid->live = ChangedProfile(0);
  valid->sceneName[1] = Name(u"Loud");
  const std::string good = ProfileFile::WholeDocument(valid->live, valid->scenes, valid->sceneName);
  // Parses the good text anew for each case, so edits do not add up.
  auto edit = [&](const std::function<void(cJSON*)>& f) {
    cJSON* doc = cJSON_Parse(good.c_str());
    f(doc);
    char* text = cJSON_PrintUnformatted(doc);
    std::string out(text);
    cJSON_free(text);
    cJSON_Delete(doc);
    return out;
  };
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty file", "", "${profile_load_error}"},
      {"white space only", "   ", "${profile_load_error}"},
      {"model 52", edit([](cJSON* d) { cJSON_SetNumberValue(cJSON_GetObjectItem(d, "model"), 52); }),
       "${software_not_match}"},
      {"nine scene names", edit([](cJSON* d) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(d, "sceneName"), 9); }),
       "${profile_load_error}"},
      {"currentProfile missing", edit([](cJSON* d) { cJSON_DeleteItemFromObject(d, "currentProfile"); }),
       "${profile_load_error}"},
      {"a stored scene's output 77", edit([](cJSON* d) {
         // Stored scenes go through the same table checks as the live profile: one bad output code
         // in the fifth scene refuses the whole device file.
         cJSON* scene = cJSON_GetArrayItem(cJSON_GetObjectItem(d, "sceneArray"), 4);
         cJSON_SetNumberValue(cJSON_GetArrayItem(cJSON_GetObjectItem(scene, "outputs"), 2), 77);
       }),
       "${profile_load_error}"},
      // The last scene is broken: the scenes and names before it must not be taken either.
      {"tenth scene broken", edit([](cJSON* d) {
         cJSON_DeleteItemFromObject(cJSON_GetArrayItem(cJSON_GetObjectItem(d, "sceneArray"), 9), "lockMode");
       }),
       "${profile_load_error}"},
  };
  for (const auto& c : cases) {
    dialogs.shown.clear();
    const fs::path path = dir / "case.wpf";
    WriteText(path, c.text);
    auto target = std::make_unique<SceneSet>();
    // The file's scenes are plain defaults and its first name is unset, so the target gets other
    // values in those places. Without them, a scene or name taken over by mistake would equal what
    // was there before and go unnoticed.
    target->live = ChangedProfile(5);
    target->scenes[0] = ChangedProfile(6);
    target->sceneName[0] = Name(u"Mine");
    const auto before = std::make_unique<SceneSet>(*target);
    EXPECT_FALSE(file.ReadWholeFile(path.string(), *target)) << c.name;
    EXPECT_EQ(dialogs.LastText(), c.message) << c.name;
    EXPECT_EQ(target->live, before->live) << c.name;
    EXPECT_EQ(target->scenes, before->scenes) << c.name;
    EXPECT_EQ(target->sceneName, before->sceneName) << c.name;
  }

  dialogs.shown.clear();
  auto target = std::make_unique<SceneSet>();
  // A file that cannot be opened has its own message, distinct from the one for a file that opens
  // but holds damaged content.
  EXPECT_FALSE(file.ReadWholeFile((dir / "missing.wpf").string(), *target));
  EXPECT_EQ(dialogs.LastText(), "${profile_open_error}");
}

TEST_F(ProfileFiles, FailedSaveKeepsThePreviousFileAndLeavesNoDebris) {
  const fs::path path = dir / "keep.spf";
  file.WriteSceneFile(ChangedProfile(0), path.string());
  const std::string before = ReadText(path);
  ASSERT_FALSE(before.empty());

  // A folder in the way of the rename: the save fails as a whole.
  const fs::path blocked = dir / "blocked.spf";
  // A file cannot be renamed over a directory, and the folder inside keeps this one from being
  // removed as if it were empty. The check below confirms that the failed save left both in place.
  fs::create_directories(blocked / "inside");
  file.WriteSceneFile(ChangedProfile(1), blocked.string());
  EXPECT_EQ(dialogs.LastText(), "${profile_create_error}");
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));

  // Fails at an earlier point than the blocked rename: with no parent folder, not even a temporary
  // file can be created beside the target.
  file.WriteSceneFile(ChangedProfile(1), (dir / "no-such-folder" / "x.spf").string());
  EXPECT_EQ(dialogs.LastText(), "${profile_create_error}");
  EXPECT_EQ(dialogs.shown.back().args, std::vector<std::string>{(dir / "no-such-folder" / "x.spf").string()});

  EXPECT_EQ(ReadText(path), before);
  size_t entries = 0;
  // Counts the top level only, so the folder inside blocked.spf does not add to the number. A
  // temporary file left by either failed save would make it three.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u) << "only keep.spf and the blocking folder: no temporary files left behind";
}

// A path that names no regular file must be refused like a missing one, without reading it: a
// folder once reported a huge size and ended the tool in an allocation failure, a 2 GiB file
// would be read whole, and a named pipe would hang the reader until someone writes to it.
TEST_F(ProfileFiles, PathsThatAreNoRegularFileAreRefusedAsUnopenable) {
  const fs::path folder = dir / "folder.spf";
  fs::create_directories(folder);
  const fs::path sparse = dir / "huge.spf";
  std::ofstream(sparse).close();
  // resize_file needs an existing file, hence the empty one created first. It extends the length
  // without writing data, so file systems with sparse files use next to no disk space. The ull
  // suffix matters: 2 * 1024 * 1024 * 1024 is 2147483648, one more than a 32-bit int holds.
  fs::resize_file(sparse, 2ull * 1024 * 1024 * 1024);
  const fs::path pipe = dir / "pipe.wpf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // Each path goes to both readers whatever its extension, since both must refuse it before
  // reading. If the check failed for the pipe, the test would hang and not report an error.
  for (const fs::path& path : {folder, sparse, pipe}) {
    const TuningProfile before = ChangedProfile(3);
    TuningProfile target = before;
    dialogs.shown.clear();
    EXPECT_FALSE(file.ReadSceneFile(path.string(), target)) << path;
    EXPECT_EQ(dialogs.LastText(), "${profile_open_error}") << path;
    EXPECT_EQ(target, before) << path;

    auto set = std::make_unique<SceneSet>();
    set->live = before;
    // Cleared again between the two readers; otherwise the message left by the scene reader would
    // satisfy the check on the whole-device reader.
    dialogs.shown.clear();
    EXPECT_FALSE(file.ReadWholeFile(path.string(), *set)) << path;
    EXPECT_EQ(dialogs.LastText(), "${profile_open_error}") << path;
    EXPECT_EQ(set->live, before) << path;
  }
}
