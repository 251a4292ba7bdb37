// Backups that lose nothing: what the first files left out (mix levels, link pairs and lock of
// every scene; the unit's source, threshold, power-off delay and karaoke values) goes into the
// files, comes back on restore in the processor's order, and a file without it changes none of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "SimLink.h"
#include "device/CommandFrame.h"
#include "device/ProtocolCodes.h"
#include "flows/HeadlessTuning.h"
#include "flows/TuningSession.h"
#include "platform/Clock.h"
#include "profiles/ProfileFile.h"
#include "sim/VirtualProcessor.h"
#include "tuning/CodeTables.h"

using namespace tuning;

namespace {

// Everything the extras carry set to something of its own, on top of a few output settings.
void Distinguish(sim::SceneSettings& s, int seed) {
  // Gives levels from 1 to 100, so they fit a signed byte and are never 0. Source 4, input 1,
  // output 0 with seed 3 gives 1 + (52 + 5 + 0 + 3) % 100 = 61.
  for (int src = 0; src < sim::kSourceCount; ++src)
    for (int in = 0; in < sim::kInputCount; ++in)
      for (int o = 0; o < sim::kOutputCount; ++o)
        s.sources[src].inputs[in].mixTrim[o] = static_cast<int8_t>(1 + (src * 13 + in * 5 + o + seed) % 100);
  for (int ch = 0; ch < sim::kOutputCount; ++ch) {
    s.outputs[ch].level = static_cast<int8_t>(-(seed % 7 + ch));
    s.outputs[ch].type = static_cast<uint8_t>(ch + 1);
  }
  // Link, pairs and lock follow the seed's parity. An odd seed links, with the pairs 0x01 and
  // 0x23, and locks; an even one does neither and leaves all four pairs at 0xFF.
  s.link.link = seed % 2;
  s.link.pairs = {0x01, static_cast<uint8_t>(seed % 2 ? 0x23 : 0xFF), 0xFF, 0xFF};
  if (s.link.link == 0) s.link.pairs = {0xFF, 0xFF, 0xFF, 0xFF};
  s.lock = static_cast<uint8_t>(seed % 2);
}

sim::ProcessorState DistinctiveUnit(int seed) {
  sim::ProcessorState st = sim::FactoryState();
  // Scenes count from 1. Each gets its own seed, seed + k, so neighbours differ in parity and
  // linked and unlinked scenes take turns: with seed 3, scene 1 is unlinked and scene 2 linked.
  for (int k = 1; k <= sim::kSceneCount; ++k) {
    Distinguish(st.scenes.stored[k], seed + k);
    st.scenes.working[k] = st.scenes.stored[k];
    const std::string n = "S" + std::to_string(seed) + "-" + std::to_string(k);
    // Cleared first, so no rest of a longer factory name stays behind the new one.
    st.scenes.storedName[k] = {};
    std::copy(n.begin(), n.end(), st.scenes.storedName[k].begin());
  }
  st.scenes.validMask = 0x3FF;
  Distinguish(st.live, seed);
  // Seed 3 gives source 0x55, threshold -48 and 503 ms; seed 8 gives 0x56, -53 and 508 ms. The
  // tests use these two seeds, so a value that was not restored cannot pass for a restored one.
  st.unit.source = static_cast<uint8_t>(0x51 + (seed % 2 ? 4 : 5));
  st.unit.threshold = static_cast<int8_t>(-45 - seed % 10);
  st.unit.powerOffMs = static_cast<uint16_t>(500 + seed);
  for (int id = 1; id <= sim::kKtvItems; ++id) st.unit.ktv[id] = static_cast<uint16_t>(id * 4 + seed % 9);
  // 283 for seed 3 and 288 for seed 8, both above 255, so a value cut to one byte would be
  // noticed.
  st.unit.ktv[5] = static_cast<uint16_t>(280 + seed);       // echo delay: two bytes
  // 0xFA for seed 3 and 0xF8 for seed 8, which are -6 and -8 when read as signed bytes.
  st.unit.ktv[9] = static_cast<uint16_t>(0xFA - seed % 3);  // bass: a negative byte
  return st;
}

std::string ReadAll(const std::filesystem::path& p) {
  // Binary mode keeps the bytes as they are on disk, so two files can be compared exactly. A file
  // that cannot be opened gives an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The settings the extras stand for, compared part by part so a failure names the part.
void ExpectSameExtras(const sim::ProcessorState& a, const sim::ProcessorState& b) {
  auto sameScene = [](const sim::SceneSettings& x, const sim::SceneSettings& y, const std::string& where) {
    for (int src = 0; src < sim::kSourceCount; ++src)
      for (int in = 0; in < tuning::InputCountOf(src); ++in)
        EXPECT_EQ(x.sources[src].inputs[in].mixTrim, y.sources[src].inputs[in].mixTrim)
            << where << " source " << src << " input " << in;
    EXPECT_TRUE(x.link == y.link) << where << " link";
    EXPECT_EQ(x.lock, y.lock) << where << " lock";
  };
  sameScene(a.live, b.live, "live");
  for (int k = 1; k <= sim::kSceneCount; ++k)
    sameScene(a.scenes.stored[k], b.scenes.stored[k], "scene " + std::to_string(k));
  EXPECT_EQ(a.unit.source, b.unit.source);
  EXPECT_EQ(a.unit.threshold, b.unit.threshold);
  EXPECT_EQ(a.unit.powerOffMs, b.unit.powerOffMs);
  EXPECT_EQ(a.unit.ktv, b.unit.ktv);
}

class LosslessBackup : public ::testing::Test {
 protected:
  LosslessBackup() { tuning = std::make_unique<HeadlessTuning>(*sl.link, &dialogs); }
  ~LosslessBackup() override {
    // The session works on `sl.link` and `dialogs`, so it goes first, and the files are removed
    // once nothing uses them.
    tuning.reset();
    for (const auto& p : made) std::filesystem::remove(p);
  }
  TuningSession& S() { return tuning->Session(); }
  std::filesystem::path Temp(const char* name) {
    auto p = std::filesystem::temp_directory_path() /
             (std::string("tavrin-lossless-") + std::to_string(::getpid()) + "-" + name);
    // Noted before the file exists, so it is cleaned up even when the test stops early. Removing a
    // path that was never written is no error.
    made.push_back(p);
    return p;
  }
  std::string Backup(const char* name) {
    const auto path = Temp(name);
    // EXPECT rather than ASSERT, because a fatal assert cannot be used in a function that returns
    // a value. After a failure the path is still returned and the caller carries on.
    EXPECT_EQ(S().Connect(), ConnectResult::kConnected);
    EXPECT_TRUE(S().SaveWholeDevice(path.string())) << dialogs.LastText();
    S().Disconnect();
    return path.string();
  }

  platform::ScopedClockScale fast{0.01};
  ScriptedDialogs dialogs;
  testsupport::SimLink sl{sim::SimConfig{}, false};
  testsupport::HostWrites writes{*sl.vp};
  std::unique_ptr<HeadlessTuning> tuning;
  std::vector<std::filesystem::path> made;
};

}  // namespace

TEST_F(LosslessBackup, BackupRestoreIntoAnotherProcessorAndBackupAgainGiveTheSameFile) {
  sl.vp->SetState(DistinctiveUnit(3));
  const sim::ProcessorState original = sl.vp->State();
  const std::string first = Backup("first.wpf");
  const std::string text = ReadAll(first);
  for (const char* key : {"\"inputMixTrim\"", "\"linkPairs\"", "\"powerOffTime\"", "\"ktvValues\"", "\"source\""})
    EXPECT_NE(text.find(key), std::string::npos) << key;

  // Another processor, every one of those settings different.
  sl.vp->SetState(DistinctiveUnit(8));
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  ASSERT_TRUE(S().LoadWholeFileAndPush(first));
  S().Disconnect();
  ExpectSameExtras(sl.vp->State(), original);

  const std::string second = ReadAll(Backup("second.wpf"));
  // Where the two first part, rather than two whole documents.
  size_t at = 0;
  while (at < second.size() && at < text.size() && second[at] == text[at]) ++at;
  // Reaching the end of the first text only shows that the second begins with it; the size check
  // after this rules out anything added behind. The message shows up to 300 characters around the
  // first difference, and the test against 150 keeps the unsigned start from going below zero.
  EXPECT_EQ(at, text.size()) << "first: ..." << text.substr(at < 150 ? 0 : at - 150, 300) << "\nagain: ..."
                             << second.substr(at < 150 ? 0 : at - 150, 300);
  EXPECT_EQ(second.size(), text.size());
}

TEST_F(LosslessBackup, AFileOfTheFirstFormatRestoresExactlyAsBeforeAndLeavesTheRestAlone) {
  sl.vp->SetState(DistinctiveUnit(3));
  const std::string backup = Backup("new.wpf");
  // The same backup as the tool wrote it before the extras existed.
  auto set = std::make_unique<SceneSet>();
  ASSERT_TRUE(profiles::ProfileFile(0, &dialogs).ReadWholeFile(backup, *set));
  const auto old = Temp("old.wpf");
  {
    // Only the live settings, the scenes and their names are handed over, so the document holds no
    // extras. The stream is a temporary and is closed at the end of the statement, before the file
    // is read.
    std::ofstream(old, std::ios::binary) << profiles::ProfileFile::WholeDocument(set->live, set->scenes, set->sceneName,
                                                                                 0);
  }

  // The file came from seed 3 and the processor now holds seed 8. After the restore, the extras
  // must still be those of seed 8.
  sl.vp->SetState(DistinctiveUnit(8));
  const sim::ProcessorState before = sl.vp->State();
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  ASSERT_TRUE(S().ReadWholeFileIntoModel(old.string()));
  // No extras are marked as present for the live settings, which is what keeps the push from
  // sending any.
  EXPECT_EQ(S().FileExtras().live, 0u);
  writes.Clear();
  ASSERT_TRUE(S().PushWhole());
  const auto restored = writes.Frames();
  ExpectSameExtras(sl.vp->State(), before);

  // Exactly the commands of the restore that knew no extras.
  writes.Clear();
  // Sends the model that was just read once more, this time by the call without extras, to have a
  // list to compare with.
  ASSERT_TRUE(S().SetReadWholeProfileToMCU());
  const auto plain = writes.Frames();
  // Fatal, because the loop below uses the same index for both lists.
  ASSERT_EQ(restored.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(restored[i].sub, plain[i].sub) << "command " << i;
    EXPECT_EQ(restored[i].data, plain[i].data) << "command " << i;
  }
}

TEST_F(LosslessBackup, ASceneFileSendsItsExtrasInTheProcessorsOrder) {
  TuningProfile p;
  p.inputs[4][0] = 0x03;
  p.inputMixTrim[4][1][0] = 55;
  p.linkMode = 1;
  p.lockMode = 1;
  // One pair, 0x10, with 1 in the high half and 0 in the low half. It goes out as the two bytes 1,
  // 0, and the three empty places are not counted, so the frame says one pair.
  p.linkPairs = {0x10, kNoLinkPair, kNoLinkPair, kNoLinkPair};
  p.source = 4;
  p.powerOffTime = 900;
  p.ktvValues[5] = 300;
  const auto path = Temp("extras.spf");
  { std::ofstream(path, std::ios::binary) << profiles::ProfileFile::SceneDocument(p); }

  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  writes.Clear();
  ASSERT_TRUE(S().LoadSceneFileAndPush(path.string()));
  const auto sent = writes.Frames();
  // Finds where a setting is first written. Other operations on the same command, such as a read,
  // are skipped, as they say nothing about the order of the settings.
  auto firstOf = [&](uint8_t group, uint8_t sub) {
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].group == group && sent[i].sub == sub && sent[i].op == device::OP_SET) return i;
    ADD_FAILURE() << "not sent: " << int(group) << "/" << int(sub);
    return sent.size();
  };
  using namespace device;
  const size_t mix = firstOf(CMD_DSP, DSP_MIX_CH), trim = firstOf(CMD_DSP, DSP_INPUT_MIX_CH_TRIM),
               lock = firstOf(CMD_DSP, DSP_CH_LOCK), link = firstOf(CMD_DSP, DSP_CH_LINK),
               power = firstOf(CMD_MCU, MCU_POWER_OFF_TIME), source = firstOf(CMD_DSP, DSP_SOURCE_SWITCH);
  EXPECT_LT(mix, trim) << "levels after the routing";
  EXPECT_LT(lock, link) << "the link needs the lock";
  EXPECT_LT(link, firstOf(CMD_DSP, DSP_TRIM_CH)) << "linking copies one side onto the other: before the outputs";
  EXPECT_LT(power, source);
  // Nothing may follow the source switch, not even another setting of the unit.
  EXPECT_EQ(source, sent.size() - 1) << "the source is switched last";
  EXPECT_EQ(sent[link].data, (std::vector<uint8_t>{0, 1, 1, 1, 0})) << "scene 0, linked, one pair 1 -> 0";

  const sim::ProcessorState st = sl.vp->State();
  EXPECT_EQ(st.live.sources[4].inputs[1].mixTrim[0], 55);
  // The file's source 4 reaches the processor as 0x55, that is 0x51 + 4.
  EXPECT_EQ(st.unit.source, 0x55);
  EXPECT_EQ(st.unit.powerOffMs, 900);
  EXPECT_EQ(st.unit.ktv[5], 300);
  EXPECT_EQ(st.live.lock, 1);
}

TEST_F(LosslessBackup, ASceneFileSavedWithoutTheProcessorsExtrasDoesNotClaimThem) {
  ASSERT_EQ(S().Connect(), ConnectResult::kConnected);
  const auto plain = Temp("plain.spf");
  ASSERT_TRUE(S().SaveSceneFile(plain.string()));
  const std::string text = ReadAll(plain);
  // The read-out does not read the mix levels or the unit's karaoke values: not written.
  EXPECT_EQ(text.find("\"inputMixTrim\""), std::string::npos);
  EXPECT_EQ(text.find("\"ktvValues\""), std::string::npos);
  EXPECT_NE(text.find("\"source\""), std::string::npos);
  EXPECT_NE(text.find("\"speakerDistance\""), std::string::npos) << "the tool's own values are always known";

  // Reading the extras is a separate step after connecting. Once it is done, the same save call
  // writes the two keys that were absent before.
  ASSERT_TRUE(S().ReadLiveExtras());
  const auto full = Temp("full.spf");
  ASSERT_TRUE(S().SaveSceneFile(full.string()));
  EXPECT_NE(ReadAll(full).find("\"inputMixTrim\""), std::string::npos);
  EXPECT_NE(ReadAll(full).find("\"ktvValues\""), std::string::npos);
}
