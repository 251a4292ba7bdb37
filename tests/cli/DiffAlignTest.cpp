// tavrin-cli diff and align in-process against the virtual processor.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/CliApp.h"
#include "platform/Clock.h"
#include "profiles/ProfileFile.h"
#include "sim/VirtualProcessor.h"

namespace {

namespace fs = std::filesystem;

// Runs the diff and align commands in-process against one virtual processor and judges them by
// exit code, output, written files and the processor's live values. Change edits the processor's
// state directly, without a command, and Run then carries out a command line on that state. For
// diff, exit code 0 means the two sides are equal and 1 that they differ; errors have codes of
// their own. The clock is scaled down so that waits stay short.
class DiffAlign : public ::testing::Test {
 protected:
  DiffAlign() {
    vp = std::make_shared<sim::VirtualProcessor>(sim::SimConfig{});
    dir = fs::temp_directory_path() / ("tavrin-diff-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~DiffAlign() override { fs::remove_all(dir); }

  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"--device", "sim"});
    cli::CliEnv env;
    env.out = &out;
    env.err = &err;
    env.simProcessor = vp;
    return cli::RunCli(args, env);
  }
  std::string File(const char* name) const { return (dir / name).string(); }
  // Edits a copy of the state and sets it back whole, so the processor receives the changes in f
  // together and the fields f leaves alone keep their values.
  void Change(const std::function<void(sim::ProcessorState&)>& f) {
    sim::ProcessorState st = vp->State();
    f(st);
    vp->SetState(st);
  }

  platform::ScopedClockScale fast{0.01};
  std::shared_ptr<sim::VirtualProcessor> vp;
  fs::path dir;
  std::ostringstream out, err;
};

}  // namespace

TEST_F(DiffAlign, DiffNamesWhatDiffersBetweenFilesScenesAndTheProcessor) {
  Change([](sim::ProcessorState& st) {
    // Scene 2 is the live state with one band changed and scene 4 is the live state untouched, so
    // the two differ in one setting. The stored and working copies are kept alike, so the result
    // does not depend on which of them is read.
    st.scenes.stored[2] = st.live;
    st.scenes.stored[2].outputs[2].eq[6].gain = 15;  // (gain + 18) and tenths: -2.5 dB
    st.scenes.stored[2].outputs[2].eq[6].gainTenths = 5;
    st.scenes.working[2] = st.scenes.stored[2];
    st.scenes.stored[4] = st.live;
    st.scenes.working[4] = st.live;
    // Bit number is scene number minus one: 0x0A is binary 1010, bits 1 and 3, which marks scenes
    // 2 and 4 as present.
    st.scenes.validMask = 0x0A;
  });
  ASSERT_EQ(Run({"read", File("live.spf")}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"backup", File("all.wpf")}), cli::kExitOk) << err.str();
  // The order matters: live.spf and all.wpf hold a delay of 0, later.wpf and the processor hold 1
  // ms. That single change is what the cases below expect to find.
  Change([](sim::ProcessorState& st) { st.live.outputs[0].delayMs = 1; });
  ASSERT_EQ(Run({"backup", File("later.wpf")}), cli::kExitOk) << err.str();

  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> lines;  // expected lines, in order; empty = the same
  } cases[] = {
      {"a file and itself", {File("live.spf"), File("live.spf")}, 0, {}},
      {"file / device", {File("live.spf"), "device"}, 1, {"CH1 delay: 0.000 ms -> 1.000 ms"}},
      {"scene / scene", {"scene:4", "scene:2"}, 1, {}},
      {"a scene of a file / the same scene on the processor", {File("all.wpf") + "#2", "scene:2"}, 0, {}},
      {"a scene of a file / the live settings",
       {File("all.wpf") + "#4", "device"},
       1,
       {"CH1 delay: 0.000 ms -> 1.000 ms"}},
      {"two whole devices", {File("all.wpf"), File("later.wpf")}, 1, {"CH1 delay: 0.000 ms -> 1.000 ms"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"diff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.exit) << err.str();
    // Equal sides must print nothing at all. The scene-to-scene case has exit code 1 but lists no
    // lines, because its complete output is compared after the loop.
    if (c.exit == 0) {
      EXPECT_EQ(out.str(), "");
    }
    for (const auto& line : c.lines) EXPECT_NE(out.str().find(line + "\n"), std::string::npos) << out.str();
  }
  // Scene 2 differs from scene 4 in band 7 of output 3 only.
  ASSERT_EQ(Run({"diff", "scene:4", "scene:2"}), 1);
  // The first argument is the "before" side, so scene 4 supplies 0.0 dB. Channels and bands are
  // printed counting from one: outputs[2].eq[6] appears as CH3 band 7.
  EXPECT_EQ(out.str(), "CH3 band 7 gain: 0.0 dB -> -2.5 dB\n");
}

TEST_F(DiffAlign, DiffJsonGivesTheSameAsRecordsAndErrorsHaveTheirExitCodes) {
  tuning::TuningProfile a, b;
  b.channels[2].mute = 1;
  b.powerOffTime = 40;
  std::ofstream(File("a.spf")) << profiles::ProfileFile::SceneDocument(a);
  std::ofstream(File("b.spf")) << profiles::ProfileFile::SceneDocument(b);
  ASSERT_EQ(Run({"--json", "diff", File("a.spf"), File("b.spf")}), 1) << err.str();
  cJSON* doc = cJSON_Parse(out.str().c_str());
  ASSERT_NE(doc, nullptr) << out.str();
  EXPECT_FALSE(cJSON_IsTrue(cJSON_GetObjectItem(doc, "same")));
  const cJSON* records = cJSON_GetObjectItem(doc, "differences");
  ASSERT_EQ(cJSON_GetArraySize(records), 2);
  // Two settings were changed, giving two records. The mute is the second, so the power-off time,
  // which belongs to no channel, comes first.
  const cJSON* mute = cJSON_GetArrayItem(records, 1);
  EXPECT_EQ(cJSON_GetObjectItem(mute, "channel")->valueint, 3);
  EXPECT_STREQ(cJSON_GetObjectItem(mute, "setting")->valuestring, "mute");
  EXPECT_STREQ(cJSON_GetObjectItem(mute, "before")->valuestring, "off");
  EXPECT_STREQ(cJSON_GetObjectItem(mute, "after")->valuestring, "on");
  EXPECT_EQ(cJSON_GetObjectItem(mute, "scene")->valueint, 0);
  // The records and strings read above belong to doc and must not be used after this call.
  cJSON_Delete(doc);
  ASSERT_EQ(Run({"--json", "diff", File("a.spf"), File("a.spf")}), 0);
  EXPECT_NE(out.str().find("\"same\":true"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"differences\":[]"), std::string::npos) << out.str();

  std::ofstream(File("broken.spf")) << "{\"model\":53}";
  // A missing or damaged file ends diff with kExitUsage, whereas push reports a refused file as
  // kExitFailed. The "#0" case names a file this test never creates, so the scene number has to be
  // rejected before the file is opened.
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } errors[] = {
      {{"diff", File("a.spf")}, cli::kExitUsage, "two things"},
      {{"diff", File("missing.spf"), File("a.spf")},
       cli::kExitUsage,
       "missing.spf: The profile file could not be opened"},
      {{"diff", File("a.spf"), File("broken.spf")}, cli::kExitUsage, "broken.spf: The profile file is damaged"},
      {{"diff", "scene:11", "device"}, cli::kExitUsage, "scene:1 to scene:10"},
      {{"diff", File("a.wpf") + "#0", "device"}, cli::kExitUsage, "FILE.wpf#1"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.args[1]);
    EXPECT_EQ(Run(e.args), e.exit);
    EXPECT_NE(err.str().find(e.says), std::string::npos) << err.str();
  }
  vp->SetModel(52);
  EXPECT_EQ(Run({"diff", File("a.spf"), "device"}), cli::kExitWrongProcessor);
  // The right model is restored first, so the next result comes from the unplugging alone.
  vp->SetModel(53);
  vp->Unplug();
  EXPECT_EQ(Run({"diff", "device", File("a.spf")}), cli::kExitNoProcessor);
}

TEST_F(DiffAlign, AlignWritesTheDelaysIntoAFileOrOntoTheProcessor) {
  tuning::TuningProfile base;
  base.channels[4].gain = -7.0f;
  base.powerOffTime = 321;
  std::ofstream(File("base.spf")) << profiles::ProfileFile::SceneDocument(base);
  ASSERT_EQ(Run({"align", "--distances", "100,200,0,0,0,0,0,0", "--into", File("out.spf"), "--from", File("base.spf")}),
            0)
      << err.str();
  // The farthest output, at 200 cm, gets no delay and the nearer one waits for it: 200 - 100 = 100
  // cm, which at about 343.4 m/s takes 2.912 ms.
  EXPECT_NE(out.str().find("CH1   2.912 ms"), std::string::npos) << out.str();
  tuning::TuningProfile p;
  profiles::FoundExtras found;
  ASSERT_TRUE(profiles::ProfileFile(0, nullptr).ReadSceneFile(File("out.spf"), p, &found));
  EXPECT_FLOAT_EQ(p.channels[0].delay, 2.912f);
  EXPECT_EQ(p.channels[1].delay, 0.0f);
  EXPECT_EQ(p.channels[4].gain, -7.0f) << "the rest of the base is kept";
  EXPECT_EQ(p.powerOffTime, 321);
  EXPECT_EQ(p.speakerDistance[1], 200.0f) << "the distances are remembered";

  // Inches, a temperature below zero, onto the processor.
  ASSERT_EQ(Run({"align", "--distances", "40,80,0,0,0,0,0,0", "--unit", "in", "--temperature", "-10", "--device"}), 0)
      << err.str();
  // The trailing --device of align takes no value and selects the processor as the target; the
  // "--device sim" that Run puts in front chooses which processor that is. The live delay is kept
  // in two fields, whole milliseconds and thousandths, so 3.124 ms is read back as 3 and 124.
  const auto live = vp->State().live.outputs[0];
  // 101.6 cm at 325.24 m/s: 3.124 ms.
  EXPECT_EQ(live.delayMs, 3);
  EXPECT_EQ(live.delayThousandths, 124);

  // Refused: the spread, and bad input.
  EXPECT_EQ(Run({"--json", "align", "--distances", "50,700,0,0,0,0,0,0", "--into", File("far.spf")}), 1);
  // A spread of 700 - 50 = 650 cm would need about 18.9 ms on output 1, which is refused. The list
  // names output 1 alone, so a distance of 0 means an output that takes no part; counted as a real
  // distance, the zeros would need even longer delays.
  EXPECT_NE(out.str().find("\"outputs\":[1]"), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(File("far.spf")));
  // In turn: three distances where eight are needed, an unknown unit, two targets at once, no
  // target, a distance that is not a number, and a negative one.
  const std::vector<std::vector<std::string>> usage = {
      {"align", "--distances", "1,2,3", "--into", File("x.spf")},
      {"align", "--distances", "1,2,3,4,5,6,7,8", "--unit", "mm", "--into", File("x.spf")},
      {"align", "--distances", "1,2,3,4,5,6,7,8", "--into", File("x.spf"), "--device"},
      {"align", "--distances", "1,2,3,4,5,6,7,8"},
      {"align", "--distances", "1,2,x,4,5,6,7,8", "--device"},
      {"align", "--distances", "1,2,-3,4,5,6,7,8", "--device"},
  };
  for (const auto& args : usage) {
    SCOPED_TRACE(args[2]);
    EXPECT_EQ(Run(args), cli::kExitUsage) << err.str();
  }
}
