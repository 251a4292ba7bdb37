// tavrin-cli as a program against tavrin-sim over a socket: what a user or a script sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A file that does not exist reads as an empty string, so StartSim can poll for one that is yet to
// be written.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A child process with its output in files.
class Process {
 public:
  // cwd: the working folder of the child, the parent's when empty.
  Process(std::vector<std::string> args, const fs::path& out, const fs::path& err, const fs::path& cwd = {})
      : mOut(out), mErr(err) {
    // posix_spawn wants a list of pointers that ends in null. These point into args, which lives
    // until the constructor returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The inherited value of this variable is filtered out below, so the child sees exactly one
    // setting whatever the parent was started with.
    std::vector<std::string> envs = {"TAVRIN_CLOCK_SCALE=0.01"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("TAVRIN_CLOCK_SCALE=", 0) != 0) envs.emplace_back(*e);
    // Pointers are taken only once envs is complete, because a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is standard output and 2 standard error. O_TRUNC makes the files hold the
    // latest run alone, so StartSim does not take an earlier sim's "listening on" for the new
    // one's.
    posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // posix_spawn returns 0 on success and an error number otherwise. It does not search PATH, so
    // argv[0] must be a path.
    mStarted = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    // Ends a child that still runs, also one whose Wait ran out, and reaps it so that no zombie
    // stays behind.
    if (mStarted && !mEnded) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  void Signal(int sig) { kill(mPid, sig); }
  // The exit code, or -1 when it had to be killed after limitMs of real time.
  int Wait(int limitMs) {
    for (int waited = 0; waited <= limitMs; waited += 5) {
      int status = 0;
      // With WNOHANG waitpid returns 0 while the child still runs. Once it is reaped its pid may
      // be given to another process, and mEnded keeps the destructor from signalling that one.
      if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mEnded = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child may still be running here; the destructor kills it. A child that a signal ended
    // gives -1 as well, so -1 is never an exit code.
    return -1;
  }
  std::string Out() const { return Slurp(mOut); }
  std::string Err() const { return Slurp(mErr); }

 private:
  fs::path mOut, mErr;
  pid_t mPid = 0;
  bool mStarted = false;
  bool mEnded = false;
};

class Program : public ::testing::Test {
 protected:
  Program() {
    char tmpl[] = "/tmp/tavrin-cli-prog-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir = made != nullptr ? made : "/tmp";
  }
  ~Program() override {
    sim.reset();
    fs::remove_all(dir);
  }
  void StartSim(std::vector<std::string> knobs) {
    // The old sim must be gone before the new one is started, as both use the same socket path.
    sim.reset();
    std::vector<std::string> args = {TAVRIN_SIM_PROGRAM, "--listen", (dir / "sock").string(), "--log",
                                     "--latency-ms",     "0",        "--restart-ms",          "20",
                                     "--reboot-ms",      "50"};
    // Knobs go last because tavrin-sim lets a later option overwrite an earlier one: with
    // "--latency-ms 0" and then "--latency-ms 5" the latency is 5.
    args.insert(args.end(), knobs.begin(), knobs.end());
    sim = std::make_unique<Process>(args, dir / "sim.out", dir / "sim.err");
    // Waits up to 1000 times 10 ms, about 10 seconds, for the socket to be ready.
    for (int i = 0; i < 1000 && Slurp(dir / "sim.err").find("listening on") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Runs tavrin-cli against the socket and returns its exit code.
  int Cli(std::vector<std::string> args, int limitMs = 20000, const fs::path& cwd = {}) {
    args.insert(args.begin(), {TAVRIN_CLI_PROGRAM, "--device", "socket:" + (dir / "sock").string()});
    return Run(std::move(args), limitMs, cwd);
  }
  // out and err keep the text of the latest run only, so check them before the next call.
  int Run(std::vector<std::string> args, int limitMs = 20000, const fs::path& cwd = {}) {
    Process p(args, dir / "cli.out", dir / "cli.err", cwd);
    const int code = p.Wait(limitMs);
    out = p.Out();
    err = p.Err();
    return code;
  }
  std::string F(const char* name) const { return (dir / name).string(); }
  // The last report the host sent, as tavrin-sim logged it.
  std::string LastFromHost() const {
    std::istringstream log(Slurp(dir / "sim.out"));
    std::string line, last;
    while (std::getline(log, line))
      if (line.rfind("> ", 0) == 0) last = line;
    return last;
  }

  fs::path dir;
  std::unique_ptr<Process> sim;
  std::string out, err;
};

// By the layout Write checks: report id 00, heads aa 55, length 04, group 03, sub 1f, op bb, one
// data byte 00 and the checksum 1f. The bytes from the length to the checksum add up to 0x100.
constexpr const char* kFarewell = "> 00 aa 55 04 03 1f bb 00 1f";

TEST_F(Program, ReadPushBackupRestoreAndScenesOverASocket) {
  StartSim({});
  ASSERT_EQ(Cli({"read", F("a.spf")}), 0) << err;
  EXPECT_EQ(LastFromHost(), kFarewell);
  ASSERT_EQ(Cli({"push", F("a.spf")}), 0) << err;
  ASSERT_EQ(Cli({"read", F("b.spf")}), 0) << err;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
  EXPECT_TRUE(Slurp(F("a.spf")) == Slurp(F("b.spf"))) << "a push of what was read changes nothing";

  ASSERT_EQ(Cli({"scene", "save", "3", "Club"}), 0) << err;
  ASSERT_EQ(Cli({"--json", "scene", "list"}), 0) << err;
  EXPECT_NE(out.find("{\"number\":3,\"name\":\"Club\",\"stored\":true}"), std::string::npos) << out;

  ASSERT_EQ(Cli({"backup", F("all.wpf")}), 0) << err;
  // The state is changed both ways, one scene removed and another added, so the restore must bring
  // back 3 and also clear 4 for the two backups to match.
  ASSERT_EQ(Cli({"scene", "delete", "3"}), 0) << err;
  ASSERT_EQ(Cli({"scene", "save", "4", "Other"}), 0) << err;
  ASSERT_EQ(Cli({"restore", F("all.wpf")}), 0) << err;
  ASSERT_EQ(Cli({"backup", F("again.wpf")}), 0) << err;
  EXPECT_TRUE(Slurp(F("all.wpf")) == Slurp(F("again.wpf"))) << "every scene, name and live value is back";
  EXPECT_EQ(LastFromHost(), kFarewell);
}

TEST_F(Program, FlashOfAGeneratedImageChangesTheReportedVersion) {
  StartSim({"--version-after-update", "15.6"});
  Process mk({TAVRIN_MKIMAGE_PROGRAM, "mcu", F("MCU_UPG.BIN"), "--payload", "4000"}, dir / "mk.out", dir / "mk.err");
  ASSERT_EQ(mk.Wait(10000), 0);
  ASSERT_EQ(Cli({"flash", F("MCU_UPG.BIN")}), 0) << err;
  EXPECT_NE(out.find("15.2 -> 15.6"), std::string::npos) << out;
  // The sim takes on 15.6 only when it reboots with a verified image, so this shows that the
  // transfer was accepted and the reboot happened.
  ASSERT_EQ(Cli({"--json", "info"}), 0) << err;
  EXPECT_NE(out.find("\"firmware\":\"15.6\""), std::string::npos) << out;
}

TEST_F(Program, OtherModelsOldFirmwareAndMissingProcessorsAreReportedAsSuch) {
  StartSim({"--model", "52"});
  EXPECT_EQ(Cli({"info"}), 4);
  EXPECT_NE(err.find("model 52"), std::string::npos) << err;
  EXPECT_EQ(LastFromHost(), kFarewell);

  StartSim({"--version", "15.1"});
  EXPECT_EQ(Cli({"info"}), 0) << err;
  EXPECT_NE(out.find("15.1  (older than 15.2: update required)"), std::string::npos) << out;

  StartSim({"--drop", "1"});
  // The very first reply is lost. The command must fail and leave no file behind.
  EXPECT_EQ(Cli({"read", F("x.spf")}), 4);
  EXPECT_FALSE(fs::exists(F("x.spf")));

  sim.reset();
  EXPECT_EQ(Cli({"info"}), 3);
  // There is no sim to connect to, yet the code is 2 and not 3: the scene number is refused before
  // the connection is tried.
  EXPECT_EQ(Cli({"scene", "load", "0"}), 2);
}

// With the debug log switched on, standard output still holds nothing but the result: the log's
// console copy goes to standard error.
TEST_F(Program, TheDebugLogKeepsOutOfTheOutput) {
  StartSim({});
  const fs::path work = dir / "work";
  fs::create_directories(work);
  std::ofstream(work / "savelog.ini").put('\n');
  ASSERT_EQ(Cli({"read", F("c.spf")}), 0) << err;
  struct Case {
    std::vector<std::string> args;
    const char* first;
    int lines;
  };
  const Case cases[] = {
      {{"--json", "info"}, "{\"command\":\"info\"", 1},
      {{"curve", F("c.spf"), "--channel", "2"}, "frequency,dB", 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ASSERT_EQ(Cli(c.args, 20000, work), 0) << err;
    // rfind from position 0 matches only at the start, so nothing may come before the result.
    EXPECT_EQ(out.rfind(c.first, 0), 0u) << out.substr(0, 200);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines) << out.substr(0, 200);
  }
  EXPECT_EQ(out.back(), '\n');
  Cli({"info"}, 20000, work);
  EXPECT_NE(err.find("PC_UI_Status_Init"), std::string::npos) << "the console copy is on standard error";
  EXPECT_GT(fs::file_size(work / "save.log"), 0u);
}

// The testing aid that runs every wait faster never reaches a real processor.
TEST_F(Program, TheClockScaleIsIgnoredForARealProcessor) {
  // No processor on the bus: the run ends with "no processor found" either way.
  EXPECT_EQ(Run({TAVRIN_CLI_PROGRAM, "--device", "hid", "info"}), 3);
  EXPECT_NE(err.find("TAVRIN_CLOCK_SCALE is ignored with --device hid"), std::string::npos) << err;
  StartSim({});
  EXPECT_EQ(Cli({"info"}), 0) << err;
  EXPECT_EQ(err.find("TAVRIN_CLOCK_SCALE"), std::string::npos) << err;
}

TEST_F(Program, UnplugMidReadOutOrMidFlashEndsWithinTheTimeouts) {
  // The 40th report pulls the unit out, and without --replug-ms it stays out. The count must fall
  // inside the run: a read that needed fewer reports would succeed.
  StartSim({"--unplug-after", "40"});
  EXPECT_EQ(Cli({"read", F("x.spf")}), 1);
  EXPECT_NE(err.find("disconnected during the read-out"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(F("x.spf")));

  StartSim({"--unplug-after", "80"});
  Process mk({TAVRIN_MKIMAGE_PROGRAM, "mcu", F("MCU_UPG.BIN"), "--payload", "20000"}, dir / "mk.out", dir / "mk.err");
  ASSERT_EQ(mk.Wait(10000), 0);
  EXPECT_EQ(Cli({"flash", F("MCU_UPG.BIN")}), 1);
  EXPECT_FALSE(err.empty());
}

TEST_F(Program, CtrlCEndsTheConnectionPolitely) {
  // A slow processor, so that the restore is still running when Ctrl-C comes.
  StartSim({"--latency-ms", "5"});
  ASSERT_EQ(Cli({"backup", F("all.wpf")}), 0) << err;
  // Ctrl-C in the middle of a restore: the program stops between two exchanges and says goodbye.
  std::vector<std::string> args = {TAVRIN_CLI_PROGRAM, "--device", "socket:" + (dir / "sock").string(), "restore",
                                   F("all.wpf")};
  Process p(args, dir / "cli.out", dir / "cli.err");
  // The signal has to land inside the restore. If the restore were over by then, the exit code
  // would not be 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.Signal(SIGINT);
  // 1 shows that the program caught the signal and ended by itself, since Wait gives -1 for a
  // child that SIGINT killed.
  EXPECT_EQ(p.Wait(5000), 1);
  EXPECT_NE(p.Err().find("interrupted"), std::string::npos) << p.Err();
  EXPECT_EQ(LastFromHost(), kFarewell);
}

}  // namespace
