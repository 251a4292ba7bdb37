// tavrin-cli run in-process against the built-in virtual processor: each command's outcome on
// the processor and in the files, the exit codes, and the fault cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ImageWriter.h"
#include "SimLink.h"
#include "cli/CliApp.h"
#include "device/HidTransport.h"
#include "platform/Clock.h"
#include "sim/UpgradeImage.h"
#include "sim/VirtualProcessor.h"

namespace {

namespace fs = std::filesystem;

// Runs command lines through cli::RunCli inside the test process and checks exit codes, printed
// text, files, the virtual processor's state and the frames sent to it. A test prepares the
// processor through vp, arms a fault field if it needs one, then calls Run. While a command runs,
// HostWrites counts the host's frames and its callback compares that count with the fault fields,
// so a reply can be lost or an interrupt raised at an exact frame. Positions count from the last
// ResetCount, and a fault field left at 0 is off.
class Cli : public ::testing::Test {
 protected:
  Cli() {
    sim::SimConfig config;
    // With the starting version 15.2, these two values make the report after an update read 15.4,
    // which the flash tests look for.
    config.mainVersionAfterUpdate = 15;
    config.slaveVersionAfterUpdate = 4;
    vp = std::make_shared<sim::VirtualProcessor>(config);
    dir = fs::temp_directory_path() / ("tavrin-cli-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writes = std::make_unique<testsupport::HostWrites>(*vp);
    // Frames can be written by a thread other than the test's, so the fields read here are atomic.
    // Equality with n makes a fault fire once per count: clearing the count while a field stays
    // armed makes it fire again in the next command.
    writes->OnWrite([this](size_t count, const testsupport::Frame& f) {
      const int n = static_cast<int>(count);
      // The reply to the query and to its second asking: the query stays unanswered.
      if (dropAt > 0 && (n == dropAt || n == dropAt + 1)) vp->DropNextReplies(1);
      // A set is not asked again: one lost reply leaves it unconfirmed.
      if (dropSetAt > 0 && n == dropSetAt) vp->DropNextReplies(1);
      // Nothing in the fixture lowers this flag again, so a later Run in the same test would start
      // already interrupted.
      if (interruptAt > 0 && n == interruptAt) interrupted = true;
      // An MCU image block (group 3, sub-command 3) makes the processor slow from then on.
      if (slowBlocksMs > 0 && f.group == 0x03 && f.sub == 0x03) {
        vp->SetLatencyMs(slowBlocksMs);
        // This changes the clock of the whole process, not just the processor's, so a test that
        // sets blocksScale has to put the old scale back itself.
        if (blocksScale > 0) platform::Clock::Process().SetScale(blocksScale);
      }
    });
  }
  ~Cli() override {
    // The callback reads dropAt and the other fault fields, which are declared after writes and
    // would be destroyed before it. Ending the watch here, while they still exist, keeps the
    // callback from touching dead members.
    writes.reset();
    fs::remove_all(dir);
  }

  // Both streams are emptied first, so out and err describe the latest command alone. The
  // processor is not reset: consecutive calls act on the same state, which the read-then-push and
  // backup-then-restore tests depend on.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"--device", "sim"});
    cli::CliEnv env;
    env.out = &out;
    env.err = &err;
    env.simProcessor = vp;
    env.interrupted = &interrupted;
    return cli::RunCli(args, env);
  }
  std::string File(const char* name) const { return (dir / name).string(); }
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
  // so a comparison with known content also fails when the file is gone.
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The last frame the host wrote.
  testsupport::Frame Last() {
    const auto frames = writes->Frames();
    return frames.empty() ? testsupport::Frame{} : frames.back();
  }
  // Frames written since the last ResetCount.
  int Reports() { return static_cast<int>(writes->Count()); }
  void ResetCount() { writes->Clear(); }

  // Shortens the program's waits to about a hundredth: one second passes in some 10 ms. As the
  // first member it is in force before the constructor body creates the processor, and it is
  // undone after the other members are gone.
  platform::ScopedClockScale fast{0.01};
  std::shared_ptr<sim::VirtualProcessor> vp;
  fs::path dir;
  std::ostringstream out, err;
  std::atomic<bool> interrupted{false};
  std::unique_ptr<testsupport::HostWrites> writes;
  std::atomic<int> dropAt{0};
  std::atomic<int> dropSetAt{0};
  std::atomic<int> interruptAt{0};
  std::atomic<uint32_t> slowBlocksMs{0};
  std::atomic<double> blocksScale{0.0};  // the clock's scale from the first block on
};

// An MCU image file the virtual processor accepts.
bool WriteMcuImage(const std::string& path, size_t body) {
  imagegen::ImageLayout layout;
  layout.type = 1;
  layout.payload = sim::MakeUpgradePayload(imagegen::PatternPayload(body), 0x35, sim::UpgradeTarget::Mcu);
  const auto head = sim::MakeUpgradeHead(layout.payload.size());
  std::copy(head.begin(), head.end(), layout.head.begin());
  return imagegen::WriteFile(path, imagegen::SingleImage(layout));
}

// The farewell PC_Connect(0): MCU group, sub-command 0x1F, value 0.
void ExpectFarewell(const testsupport::Frame& f) {
  EXPECT_EQ(f.group, 0x03);
  EXPECT_EQ(f.sub, 0x1F);
  ASSERT_EQ(f.data.size(), 1u);
  EXPECT_EQ(f.data[0], 0x00);
}

// Each entry breaks one rule: no command, an unknown command or option, a missing argument, scene
// 11 where 10 is the highest, a scene number that is not a number, names that are too long in
// ASCII and in multi-byte UTF-8, a reset without --yes, and a curve with no channel or with
// channel 9. Run puts the device option in front, so the empty entry means a device with no
// command.
TEST_F(Cli, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--bogus", "info"},
      {"read"},
      {"scene"},
      {"scene", "load", "11"},
      {"scene", "load", "x"},
      {"scene", "save", "3", "ABCDEFGHI"},
      {"scene", "save", "3",
       "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD"},
      {"factory-reset"},
      {"curve", "x.spf"},
      {"curve", "x.spf", "--channel", "9"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), cli::kExitUsage) << ::testing::PrintToString(args);
    EXPECT_NE(err.str().find("usage:"), std::string::npos);
  }
  EXPECT_EQ(Reports(), 0) << "a usage error never reaches the processor";
  // Calls RunCli directly because Run would put "--device sim" in front, and the unknown device
  // name is what is tested here.
  std::vector<std::string> other = {"--device", "serial", "info"};
  std::ostringstream o, e;
  cli::CliEnv env;
  env.out = &o;
  env.err = &e;
  EXPECT_EQ(cli::RunCli(other, env), cli::kExitUsage);
}

// A scale of 0.5 is offered to both device kinds. With hid the clock must stay at 0.01 and a
// warning appears; with sim it must move to 0.5 silently. The scoped scale inside the loop gives
// each case the same start. The exit code is left unchecked because no HID transport is supplied,
// so that result may depend on the machine.
TEST_F(Cli, TheClockScaleReachesOnlyTheVirtualProcessors) {
  struct Case {
    const char* device;
    double scaleAfter;
    bool warned;
  };
  const Case cases[] = {{"hid", 0.01, true}, {"sim", 0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    platform::ScopedClockScale before(0.01);
    std::ostringstream o, e;
    cli::CliEnv env;
    env.out = &o;
    env.err = &e;
    env.simProcessor = vp;
    env.clockScale = "0.5";
    cli::RunCli({"--device", c.device, "info"}, env);
    // Exact comparison of doubles works here: 0.01 is the same literal that was set, and 0.5 has
    // an exact binary form.
    EXPECT_EQ(platform::Clock::Process().Scale(), c.scaleAfter);
    EXPECT_EQ(e.str().find("TAVRIN_CLOCK_SCALE is ignored") != std::string::npos, c.warned) << e.str();
  }
}

TEST_F(Cli, InfoReportsVersionsAndScenesAsTextAndJson) {
  ASSERT_EQ(Run({"info"}), cli::kExitOk) << err.str();
  EXPECT_NE(out.str().find("firmware     15.2\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("boot loader  3"), std::string::npos);
  EXPECT_NE(out.str().find("flash        24113001"), std::string::npos);
  ExpectFarewell(Last());

  vp->SetVersion(15, 1);
  ASSERT_EQ(Run({"--json", "info"}), cli::kExitOk);
  const std::string j = out.str();
  // The first newline must also be the last character, which rules out a second line as well as
  // text after the document.
  EXPECT_EQ(j.find('\n'), j.size() - 1) << "one JSON document on one line";
  EXPECT_NE(j.find("\"firmware\":\"15.1\",\"updateRequired\":true"), std::string::npos) << j;
  EXPECT_NE(j.find("\"ok\":true,\"exitCode\":0"), std::string::npos);
}

// The processor is shared by the steps, so each altered setting is put back before the next one;
// otherwise the wrong model would hide what the handshake status does. Unplugging comes last
// because nothing here plugs the processor in again.
TEST_F(Cli, AnotherModelNoAnswerAndNoProcessorHaveTheirExitCodes) {
  vp->SetModel(52);
  EXPECT_EQ(Run({"--json", "info"}), cli::kExitWrongProcessor);
  EXPECT_NE(out.str().find("\"model\":52"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find("model 52"), std::string::npos);
  ExpectFarewell(Last());
  vp->SetModel(53);

  vp->SetHandshakeStatus(0xF0);
  EXPECT_EQ(Run({"info"}), cli::kExitWrongProcessor);
  vp->SetHandshakeStatus(0);

  vp->DropNextReplies(2);  // the handshake and its second asking
  // Silence after both askings counts as a wrong processor, not a missing one: the device is
  // present but does not identify itself.
  EXPECT_EQ(Run({"read", File("a.spf")}), cli::kExitWrongProcessor);
  EXPECT_FALSE(fs::exists(File("a.spf")));

  vp->Unplug();
  EXPECT_EQ(Run({"info"}), cli::kExitNoProcessor);
  EXPECT_NE(err.str().find("no processor found"), std::string::npos);
}

// The changed values are spread over level, equalizer, delay and source mix, so a field lost on
// the way into the file or back would make the live states differ.
TEST_F(Cli, ReadThenPushLeavesTheProcessorUnchanged) {
  sim::ProcessorState st = vp->State();
  st.live.outputs[2].level = -14;
  st.live.outputs[0].eq[17].gain = 24;
  st.live.outputs[5].delayMs = 3;
  st.live.sources[4].mix[6] = 0x21;
  vp->SetState(st);
  const sim::ProcessorState before = vp->State();
  ASSERT_EQ(Run({"read", File("a.spf")}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"push", File("a.spf")}), cli::kExitOk) << err.str();
  const sim::ProcessorState after = vp->State();
  EXPECT_TRUE(after.live == before.live);
  EXPECT_EQ(after.unit.mainVolume, before.unit.mainVolume);
  ExpectFarewell(Last());

  // A file the reader refuses is never pushed.
  std::ofstream(File("bad.spf")) << "{\"model\":52}";
  // The count is taken before the refused push and must not move, not even by a handshake: the
  // file is checked before the processor is contacted.
  const int sent = Reports();
  EXPECT_EQ(Run({"push", File("bad.spf")}), cli::kExitFailed);
  EXPECT_EQ(Reports(), sent);
  EXPECT_NE(err.str().find("another processor model"), std::string::npos) << err.str();
}

TEST_F(Cli, PushAndRestoreNameTheCommandsTheProcessorDidNotConfirm) {
  ASSERT_EQ(Run({"backup", File("p.wpf")}), cli::kExitOk) << err.str();
  ResetCount();
  ASSERT_EQ(Run({"read", File("p.spf")}), cli::kExitOk) << err.str();
  const int readOut = Reports() - 1;  // the read-out of every command, without the farewell
  struct Case {
    std::vector<std::string> args;
    const char* message;
    const char* json;
  };
  const Case cases[] = {
      {{"push", File("p.spf")},
       "did not confirm 1 of 242 commands of the push",
       "\"commandsSent\":242,\"commandsUnconfirmed\":1"},
      {{"--json", "restore", File("p.wpf")},
       "did not confirm 1 of 2840 commands of the restore",
       "\"commandsSent\":2840,\"commandsUnconfirmed\":1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ResetCount();
    // Places the lost reply 20 frames beyond the length of a read-out, among the set commands. On
    // a query the single loss would be made good by the second asking, and the command would
    // succeed with nothing unconfirmed.
    dropSetAt = readOut + 20;
    EXPECT_EQ(Run(c.args), cli::kExitFailed);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str().find("sent "), std::string::npos) << out.str();
    if (c.args[0] == "--json") {
      EXPECT_NE(out.str().find(c.json), std::string::npos) << out.str();
    }
    ExpectFarewell(Last());
  }
}

// Scene 3 has a stored value altered and scene 5 is deleted after the backup, so restore must both
// correct a scene and recreate one. The reference state is taken after scene 5 was saved, because
// saving sets its name. That name is not ASCII and has to return byte for byte.
TEST_F(Cli, BackupChangeRestoreBringsScenesNamesAndLiveValuesBack) {
  ASSERT_EQ(Run({"scene", "save", "3", "Club"}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"scene", "list"}), cli::kExitOk);
  EXPECT_NE(out.str().find(" 3  Club\n"), std::string::npos) << out.str();

  sim::ProcessorState st = vp->State();
  st.live.outputs[1].level = -9;
  st.scenes.stored[5] = st.live;
  st.scenes.working[5] = st.live;
  vp->SetState(st);
  ASSERT_EQ(Run({"scene", "save", "5", "\xE5\x8E\x85"}), cli::kExitOk) << err.str();
  const sim::ProcessorState original = vp->State();
  ASSERT_EQ(Run({"backup", File("all.wpf")}), cli::kExitOk) << err.str();

  st = vp->State();
  st.live.outputs[1].level = -30;
  st.scenes.stored[3].outputs[0].mute = 1;
  vp->SetState(st);
  ASSERT_EQ(Run({"scene", "delete", "5"}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"restore", File("all.wpf")}), cli::kExitOk) << err.str();
  const sim::ProcessorState now = vp->State();
  EXPECT_TRUE(now.live.outputs == original.live.outputs);
  for (int k : {3, 5}) {
    EXPECT_TRUE(now.scenes.stored[k].outputs == original.scenes.stored[k].outputs) << k;
    EXPECT_EQ(now.scenes.storedName[k], original.scenes.storedName[k]) << k;
  }
  ASSERT_EQ(Run({"scene", "list"}), cli::kExitOk);
  EXPECT_NE(out.str().find(" 5  \xE5\x8E\x85\n"), std::string::npos) << out.str();
}

TEST_F(Cli, SceneLoadMakesTheStoredSceneLive) {
  sim::ProcessorState st = vp->State();
  st.scenes.stored[7].outputs[4].level = -33;
  // Bit number is scene number minus one: 1 << 6 marks scene 7 as present, while stored[7] is
  // indexed by the scene number itself. The assignment replaces the whole mask, leaving scene 7 as
  // the one marked.
  st.scenes.validMask = 1 << 6;
  vp->SetState(st);
  ASSERT_EQ(Run({"scene", "load", "7"}), cli::kExitOk) << err.str();
  EXPECT_EQ(vp->State().live.outputs[4].level, -33);
}

TEST_F(Cli, FlashChangesTheReportedVersion) {
  ASSERT_TRUE(WriteMcuImage(File("MCU_UPG.BIN"), 3000));
  ASSERT_EQ(Run({"flash", File("MCU_UPG.BIN")}), cli::kExitOk) << err.str();
  EXPECT_NE(out.str().find("15.2 -> 15.4"), std::string::npos) << out.str();
  ASSERT_EQ(Run({"info"}), cli::kExitOk);
  EXPECT_NE(out.str().find("firmware     15.4"), std::string::npos);

  std::ofstream(File("junk.bin")) << "not an image";
  // A file that is no image and a file that does not exist both end as a failed command, not as a
  // usage error, since the command line itself was well formed.
  EXPECT_EQ(Run({"flash", File("junk.bin")}), cli::kExitFailed);
  EXPECT_EQ(Run({"flash", File("missing.bin")}), cli::kExitFailed);
}

// A processor that answers every block, only slowly, is not abandoned in its update mode because
// the percentage stands still for longer than the stall limit.
TEST_F(Cli, ASlowButSteadyUpdateIsNotCutOff) {
  // Finer only once the blocks flow: the start keeps the fixture's time, which a busy machine
  // needs to answer the update mode's handshake within.
  platform::ScopedClockScale restore(platform::Clock::Process().Scale());
  // 900 * 32 bytes make about 900 blocks, or nine a percent. At 5 s each the update lasts some
  // 4500 s of program time, which the finer scale of 0.002 brings down to about 9 s of real time.
  ASSERT_TRUE(WriteMcuImage(File("MCU_UPG.BIN"), 900 * 32));
  blocksScale = 0.002;
  slowBlocksMs = 5000;  // about nine blocks a percent: 45 s without the percentage moving
  ASSERT_EQ(Run({"flash", File("MCU_UPG.BIN")}), cli::kExitOk) << err.str();
  EXPECT_NE(out.str().find("15.2 -> 15.4"), std::string::npos) << out.str();
}

// The refusal without --yes is covered by UsageErrors; this is the confirmed path. The level is
// moved to -20 first, so reading 0 afterwards proves that the reset happened.
TEST_F(Cli, FactoryResetNeedsYes) {
  sim::ProcessorState st = vp->State();
  st.live.outputs[0].level = -20;
  vp->SetState(st);
  ASSERT_EQ(Run({"factory-reset", "--yes"}), cli::kExitOk) << err.str();
  EXPECT_EQ(vp->State().live.outputs[0].level, 0);
}

TEST_F(Cli, CurveShowsTheChannelsResponse) {
  sim::ProcessorState st = vp->State();
  st.live.outputs[0].peqBypass = 0;
  // The gain is stored with an offset of 18, so 24 means 24 - 18 = +6 dB. The bypass is cleared
  // above so that the band shapes the curve.
  st.live.outputs[0].eq[17] = {1000, 1, 0, 24, 0};  // +6 dB at 1 kHz, Q 1
  vp->SetState(st);
  ASSERT_EQ(Run({"read", File("c.spf")}), cli::kExitOk) << err.str();
  const int sent = Reports();
  ASSERT_EQ(Run({"curve", File("c.spf"), "--channel", "1"}), cli::kExitOk) << err.str();
  EXPECT_EQ(Reports(), sent) << "the curve needs no processor";
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "frequency,dB");
  int n = 0;
  double peakF = 0, peak = -1e9;
  while (std::getline(lines, line)) {
    // std::stod stops at the comma, so the whole line yields the frequency; the text after the
    // comma yields the level.
    const double f = std::stod(line);
    const double db = std::stod(line.substr(line.find(',') + 1));
    if (db > peak) peak = db, peakF = f;
    ++n;
  }
  EXPECT_EQ(n, 512);
  // The 512 points need not land exactly on 1 kHz, so the highest one may lie slightly beside the
  // centre and slightly below 6 dB. The tolerances allow for that.
  EXPECT_NEAR(peak, 6.0, 0.2);
  EXPECT_NEAR(peakF, 1000, 60);
}

TEST_F(Cli, FaultsEndWithAClearMessageAndNoHalfFile) {
  // Frames 40 and 41 lose their replies, the second being the repeated query. One query therefore
  // stays unanswered, which the message counts as one reply and not two.
  dropAt = 40;  // a reply of the read-out goes missing
  EXPECT_EQ(Run({"read", File("d.spf")}), cli::kExitFailed);
  EXPECT_FALSE(fs::exists(File("d.spf")));
  EXPECT_NE(err.str().find("left 1 replies out"), std::string::npos) << err.str();
  ExpectFarewell(Last());

  ResetCount();
  dropAt = 0;
  // Created before the unplugging is armed, so the watch is already running when the processor
  // leaves and returns.
  testsupport::PlugWatch plugs(*vp);
  vp->UnplugAfterExchanges(30, 50);
  EXPECT_EQ(Run({"read", File("d.spf")}), cli::kExitFailed);
  EXPECT_FALSE(fs::exists(File("d.spf")));
  EXPECT_NE(err.str().find("disconnected during the read-out"), std::string::npos) << err.str();

  // An existing file is not touched by a failed backup.
  std::ofstream(File("keep.wpf")) << "old";
  // Without this wait the backup could start while the processor is still away and fail for want
  // of a device, not for the lost reply under test.
  ASSERT_TRUE(plugs.WaitFor(true)) << "the processor came back";
  ResetCount();
  dropAt = 400;  // in the middle of the stored scenes
  EXPECT_EQ(Run({"backup", File("keep.wpf")}), cli::kExitFailed);
  EXPECT_TRUE(Slurp(File("keep.wpf")) == "old");
  // One reason, the right one: the processor, not the file.
  const std::string said = err.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(err.str().find("left 1 replies out during the backup, the first in stored scene"), std::string::npos)
      << err.str();

  // At 32 bytes a block, 20000 bytes need more than 600 blocks, so an unplug after 60 exchanges
  // falls well inside the transfer.
  ASSERT_TRUE(WriteMcuImage(File("MCU_UPG.BIN"), 20000));
  ResetCount();
  dropAt = 0;
  vp->UnplugAfterExchanges(60);
  EXPECT_EQ(Run({"flash", File("MCU_UPG.BIN")}), cli::kExitFailed);
  EXPECT_NE(err.str().find("disconnected during the update"), std::string::npos) << err.str();
}

TEST_F(Cli, CtrlCStopsBetweenExchangesAndSaysGoodbye) {
  interruptAt = 50;
  EXPECT_EQ(Run({"backup", File("i.wpf")}), cli::kExitFailed);
  EXPECT_NE(err.str().find("interrupted"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(File("i.wpf")));
  // A complete backup runs to several hundred frames. Stopping at 50 leaves fewer than ten for the
  // exchange under way and the farewell.
  EXPECT_LT(Reports(), 60);
  ExpectFarewell(Last());
}

// A processor on the bus that hidapi could not open; deniedNode says whether the system refused
// this user (no access rule installed) or nothing was there at all.
class UnopenedTransport : public device::HidTransport {
 public:
  explicit UnopenedTransport(std::string node) : mNode(std::move(node)) {}
  // Opening fails whatever ids are passed, so the caller has to turn to DeniedNode for the reason:
  // a path means that access was refused, an empty string that nothing was found. The remaining
  // calls fail too, so code that ignored this result could not appear to work.
  bool Open(uint16_t, uint16_t) override { return false; }
  std::string DeniedNode() const override { return mNode; }
  bool GetString(StringId, std::wstring&) override { return false; }
  bool SetNonBlocking(bool) override { return false; }
  int Write(const uint8_t*, size_t) override { return -1; }
  int Read(uint8_t*, size_t, int) override { return -1; }
  std::wstring LastError() override { return L"closed"; }
  void Close() override {}

 private:
  std::string mNode;
};

TEST(CliHid, ANodeWithoutPermissionNamesTheAccessRuleInsteadOfNoProcessor) {
  // The file exists but holds no valid image. Flash must still return the no-processor code, so
  // the failure to open the link has to win over any complaint about the content.
  const std::string image = (fs::temp_directory_path() / ("tavrin-cli-hid-" + std::to_string(::getpid()))).string();
  std::ofstream(image) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string denied;
  };
  // info connects through the session, flash opens the link itself; both must tell the two apart.
  const Case cases[] = {
      {{"info"}, "/dev/hidraw3"},
      {{"flash", image}, "/dev/hidraw3"},
      {{"--json", "info"}, "/dev/hidraw0"},
      {{"info"}, ""},
      {{"flash", image}, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    cli::CliEnv env;
    env.out = &out;
    env.err = &err;
    const std::string denied = c.denied;
    // The factory captures its own copy of the path and builds a new transport on each call, so a
    // command may ask for one more than once.
    env.hidTransport = [denied] { return std::make_unique<UnopenedTransport>(denied); };
    std::vector<std::string> args = {"--device", "hid"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.denied);
    EXPECT_EQ(cli::RunCli(args, env), cli::kExitNoProcessor);
    // The two explanations exclude each other: each branch requires its own text and also the
    // absence of the other's.
    if (denied.empty()) {
      EXPECT_NE(err.str().find("no processor found"), std::string::npos) << err.str();
      EXPECT_EQ(err.str().find("70-tavrin.rules"), std::string::npos) << err.str();
    } else {
      EXPECT_EQ(err.str().find("no processor found"), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("may not open " + denied), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("70-tavrin.rules"), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("udevadm trigger"), std::string::npos) << err.str();
    }
    if (c.args[0] == "--json") {
      EXPECT_NE(out.str().find("\"deniedNode\":\"" + denied + "\""), std::string::npos) << out.str();
    }
  }
  // The loop uses EXPECT and no ASSERT, so a failed check does not skip this removal.
  fs::remove(image);
}

}  // namespace
