// The virtual processor over a Unix-domain SOCK_SEQPACKET socket: the in-process server and
// the tavrin-sim program, each reached by a raw socket client of our own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "SimTestUtil.h"
#include "sim/SimServer.h"
#include "sim/UpgradeImage.h"

// Tests the virtual processor through a real socket, first with the server on a thread of the test
// process, then with the program run as a child. TempDir supplies a private directory for the
// socket and the child's two output files, SimProgram spawns and reaps the child, and Client plays
// the host, sending one report per packet. A test creates the directory first, so that it is
// removed last, after the child has ended. The knob table pairs command-line options with a check,
// and one loop runs each pair against a fresh program.
extern char** environ;

namespace {

using device::ACK_NOT_READY;
using device::ACK_READY;
using device::CMD_MCU;
using device::OP_ACK;
using device::OP_SET;
using simtest::Bytes;
using simtest::Reply;

// The directory can only be removed once it is empty, so the destructor first unlinks the three
// names the tests use. A test that puts another file here must add its name there too.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
    // rather than a pointer to a literal.
    char tmpl[] = "/tmp/tavrin-sim-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    mPath = made != nullptr ? made : "/tmp";
  }
  ~TempDir() {
    unlink(File("sock").c_str());
    unlink(File("out").c_str());
    unlink(File("err").c_str());
    rmdir(mPath.c_str());
  }
  std::string File(const char* name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Any failure of stat counts as absent, not just a missing file.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A raw host: one packet per report.
class Client {
 public:
  ~Client() { Close(); }
  // Drops an earlier connection first, so one Client can be reused across reconnects. After a
  // failure mFd is -1 again.
  bool Connect(const std::string& path) {
    Close();
    // SEQPACKET keeps packet boundaries, so one recv yields one report and never a mixture of two.
    // CLOEXEC keeps the descriptor out of spawned programs.
    mFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr starts zeroed and at most size - 1 bytes are copied, so the path stays terminated. It
    // has to fit sun_path; the test paths are 32 characters long.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (connect(mFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      Close();
      return false;
    }
    return true;
  }
  // Keeps trying while the server starts or the processor reboots (real time limit).
  bool ConnectWithin(const std::string& path, int ms) {
    // Only the sleeps are counted, so the real wait can be somewhat longer than ms. With ms at
    // zero no attempt is made at all.
    for (int waited = 0; waited < ms; waited += 10) {
      if (Connect(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Close() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
  }
  bool Send(uint8_t group, uint8_t sub, uint8_t op, const Bytes& d) {
    const auto r = simtest::Report(group, sub, op, d);
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test program.
    return send(mFd, r.data(), r.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(r.size());
  }
  // One packet; empty on timeout. eof tells a closed connection from a timeout.
  Bytes Recv(int timeoutMs, bool* eof = nullptr) {
    if (eof != nullptr) *eof = false;
    pollfd p{mFd, POLLIN, 0};
    // A timeout gives 0 and a poll error a negative value; both return empty with eof left false.
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    uint8_t buf[128];
    const ssize_t n = recv(mFd, buf, sizeof(buf), 0);
    // Zero means the peer closed the connection. An error such as a reset is reported as closed
    // too.
    if (n <= 0) {
      if (eof != nullptr) *eof = true;
      return {};
    }
    return Bytes(buf, buf + n);
  }
  // Reads a single packet. When an answer is split or a second one follows, the caller has to
  // fetch the rest with Recv.
  std::vector<Reply> Exchange(uint8_t group, uint8_t sub, uint8_t op, const Bytes& d) {
    Send(group, sub, op, d);
    return simtest::ParseFrames(Recv(5000));
  }
  Bytes Handshake() {
    const auto r = Exchange(CMD_MCU, 0x08, OP_SET, {});
    return r.size() == 1 ? r[0].data : Bytes{};
  }
  // True when the server closed the connection (the processor was pulled out).
  bool ClosedWithin(int ms) {
    bool eof = false;
    // Packets that arrive meanwhile are thrown away. Each Recv counts as a full 50 ms even if it
    // returns sooner, so 2000 ms means at most 40 reads.
    for (int waited = 0; waited < ms && !eof; waited += 50) Recv(50, &eof);
    return eof;
  }

 private:
  int mFd = -1;
};

Reply AckOf(uint8_t sub, uint8_t status = ACK_READY) {
  return {CMD_MCU, sub, OP_ACK, {status}};
}

// Start has to succeed before the loop thread is launched, and the first Connect is made without
// retries, so the socket must accept connections as soon as Start returns.
TEST(SimServer, ServesOneHostAtATimeAndFollowsThePlug) {
  TempDir dir;
  const std::string path = dir.File("sock");
  auto vp = std::make_shared<sim::VirtualProcessor>();
  sim::SimServer server(vp, path);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  std::thread loop([&] { server.Run(); });

  Client host;
  ASSERT_TRUE(host.Connect(path));
  const Bytes packet = [&] {
    host.Send(CMD_MCU, 0x08, OP_SET, {});
    return host.Recv(5000);
  }();
  ASSERT_EQ(packet.size(), device::kInputReportSize);
  // The data bytes are the status, the model 53 and the version 15.2; the first knob case below
  // changes each of them by option.
  EXPECT_EQ(simtest::ParseFrames(packet), (std::vector<Reply>{{CMD_MCU, 0x08, 0xDD, {0x00, 53, 15, 2}}}));

  // A second host is turned away while the first is connected.
  Client second;
  // The connect itself succeeds; being turned away shows only when the server closes the
  // connection. The handshake that follows proves that the first host was not disturbed.
  ASSERT_TRUE(second.Connect(path));
  EXPECT_TRUE(second.ClosedWithin(2000));
  EXPECT_EQ(host.Handshake(), (Bytes{0x00, 53, 15, 2}));

  // Pulled out: the host's connection ends and nobody can connect.
  vp->Unplug();
  EXPECT_TRUE(host.ClosedWithin(2000));
  // The host can see its connection end before the socket file is gone, so allow up to 200 x 5 ms
  // for it to disappear.
  for (int i = 0; i < 200 && Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(host.Connect(path));
  vp->Plug();
  ASSERT_TRUE(host.ConnectWithin(path, 2000));
  EXPECT_EQ(host.Handshake(), (Bytes{0x00, 53, 15, 2}));

  // The host leaving and coming back is an ordinary close and open.
  host.Close();
  ASSERT_TRUE(host.ConnectWithin(path, 2000));
  EXPECT_EQ(host.Handshake(), (Bytes{0x00, 53, 15, 2}));

  server.RequestStop();
  // The thread uses server by reference, so it must be joined before server goes out of scope. The
  // path is checked only once Run has returned.
  loop.join();
  EXPECT_FALSE(Exists(path));
}

// ---- the program ----

class SimProgram {
 public:
  SimProgram(const TempDir& dir, std::vector<std::string> options) : mOut(dir.File("out")), mErr(dir.File("err")) {
    std::vector<std::string> args = {TAVRIN_SIM_PROGRAM, "--listen", dir.File("sock")};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must not change between here and the
    // spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    mStarted = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SimProgram() {
    // Once the child has been waited for, its pid may belong to another process, so it must not be
    // signalled again. Otherwise the child is killed and reaped here, even when an assertion left
    // the test early.
    if (mStarted && !mEnded) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  bool Started() const { return mStarted; }
  void Signal(int sig) { kill(mPid, sig); }
  // Ends it with sig and returns its exit status (-1 when it did not exit normally).
  int EndWith(int sig) {
    kill(mPid, sig);
    int status = 0;
    waitpid(mPid, &status, 0);
    mEnded = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Its signal handlers are in place once it says it is serving (real time limit).
  bool WaitUntilServing(int ms) const {
    for (int waited = 0; waited < ms; waited += 10) {
      if (Read(mErr).find("listening on") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Output() const { return Read(mOut); }

 private:
  // A file that cannot be opened reads as an empty string, which lets the caller poll before the
  // program has written anything.
  static std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string mOut;
  std::string mErr;
  pid_t mPid = 0;
  bool mStarted = false;
  bool mEnded = false;
};

TEST(SimProgramTest, ServesAnotherProcessAndEndsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    TempDir dir;
    SimProgram program(dir, {"--log"});
    ASSERT_TRUE(program.Started());
    Client host;
    ASSERT_TRUE(host.ConnectWithin(dir.File("sock"), 10000));
    EXPECT_EQ(host.Handshake(), (Bytes{0x00, 53, 15, 2}));
    EXPECT_EQ(program.EndWith(sig), 0);
    EXPECT_FALSE(Exists(dir.File("sock")));
    // Read only after the program has exited, so output it was still buffering has been written
    // out.
    const std::string log = program.Output();
    // After the leading 00 comes the frame: aa 55, the length 03, three bytes 03 08 bb, and the
    // checksum 37. The length and those three bytes add up to c9, and c9 + 37 = 100 hex. The reply
    // has length 07 because four data bytes follow its three.
    EXPECT_NE(log.find("> 00 aa 55 03 03 08 bb 37"), std::string::npos) << log;
    EXPECT_NE(log.find("< aa 55 07 03 08 dd 00 35 0f 02"), std::string::npos) << log;
  }
}

// One program run per knob: the options and what a host sees.
struct KnobCase {
  const char* name;
  std::vector<std::string> options;
  // A plain function pointer is enough because the checks capture nothing; all they need arrives
  // as arguments.
  void (*check)(Client& host, SimProgram& program, const std::string& path);
};

// Each check receives a host that is already connected, except in the --unplugged case. Counts
// given in the options start afresh, since every case has its own program.
const KnobCase kKnobs[] = {
    {"model, version and abnormal status",
     {"--model", "54", "--version", "15.1", "--abnormal"},
     [](Client& host, SimProgram&, const std::string&) {
       EXPECT_EQ(host.Handshake(), (Bytes{0xF0, 54, 15, 1}));
     }},
    {"drop",
     {"--drop", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       EXPECT_TRUE(host.Recv(300).empty());
       EXPECT_EQ(host.Handshake().size(), 4u);
     }},
    {"bad checksum",
     {"--bad-checksum", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       const Bytes p = host.Recv(5000);
       ASSERT_FALSE(p.empty());
       // The frame still begins as usual, so it is the checksum that makes the decoder reject it.
       EXPECT_EQ(p[0], 0xAA);
       EXPECT_TRUE(simtest::ParseFrames(p).empty());
       EXPECT_EQ(host.Handshake().size(), 4u);
     }},
    {"split",
     {"--split", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       Bytes a = host.Recv(5000);
       const Bytes b = host.Recv(5000);
       // The first part alone must not decode; joined in order, the two packets give exactly one
       // frame.
       EXPECT_TRUE(simtest::ParseFrames(a).empty());
       a.insert(a.end(), b.begin(), b.end());
       EXPECT_EQ(simtest::ParseFrames(a).size(), 1u);
     }},
    {"garbage",
     {"--garbage", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       const Bytes p = host.Recv(5000);
       ASSERT_GE(p.size(), 5u);
       // A lone AA among the three extra bytes precedes the real AA 55, so a decoder cannot simply
       // start at the first AA.
       EXPECT_EQ(Bytes(p.begin(), p.begin() + 5), (Bytes{0x12, 0xAA, 0x34, 0xAA, 0x55}));
     }},
    {"latency",
     {"--latency-ms", "300"},
     [](Client& host, SimProgram&, const std::string&) {
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       EXPECT_TRUE(host.Recv(0).empty());
       EXPECT_EQ(simtest::ParseFrames(host.Recv(5000)).size(), 1u);
     }},
    {"unplug after an exchange and plug in again",
     {"--unplug-after", "2", "--replug-ms", "200"},
     [](Client& host, SimProgram&, const std::string& path) {
       EXPECT_EQ(host.Handshake().size(), 4u);
       host.Send(CMD_MCU, 0x08, OP_SET, {});
       EXPECT_TRUE(host.ClosedWithin(2000));
       ASSERT_TRUE(host.ConnectWithin(path, 5000));
       EXPECT_EQ(host.Handshake().size(), 4u);
     }},
    {"start unplugged, plugged in by SIGUSR1",
     {"--unplugged"},
     [](Client& host, SimProgram& program, const std::string& path) {
       host.Close();
       EXPECT_FALSE(host.Connect(path));
       program.Signal(SIGUSR1);
       ASSERT_TRUE(host.ConnectWithin(path, 5000));
       EXPECT_EQ(host.Handshake().size(), 4u);
     }},
    {"not ready to a start",
     {"--not-ready-start", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA0, OP_SET, {}), std::vector<Reply>{AckOf(0xA0)});
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA1, OP_SET, {0, 0, 0, 8}), std::vector<Reply>{AckOf(0xA1, ACK_NOT_READY)});
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA1, OP_SET, {0, 0, 0, 8}), std::vector<Reply>{AckOf(0xA1)});
     }},
    {"not ready to a block",
     {"--not-ready-block", "0"},
     [](Client& host, SimProgram&, const std::string&) {
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA0, OP_SET, {}), std::vector<Reply>{AckOf(0xA0)});
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA1, OP_SET, {0, 0, 0, 8}), std::vector<Reply>{AckOf(0xA1)});
       Bytes block(36, 0);
       EXPECT_EQ(host.Exchange(CMD_MCU, 0xA2, OP_SET, block), std::vector<Reply>{AckOf(0xA2, ACK_NOT_READY)});
       // The ready answer comes as a second packet without the block being sent again.
       EXPECT_EQ(simtest::ParseFrames(host.Recv(5000)), std::vector<Reply>{AckOf(0xA2)});
     }},
    {"calibration failure",
     {"--irc-fail", "1"},
     [](Client& host, SimProgram&, const std::string&) {
       EXPECT_EQ(host.Exchange(device::CMD_DSP, 0x13, OP_SET, {1, 0, 1, 0}).size(), 1u);
       Bytes s;
       // Asks up to ten times, stopping early once the first byte is 11. A missing or doubled
       // reply empties s and the polling goes on.
       for (int i = 0; i < 10 && (s.empty() || s[0] != 11); ++i) {
         const auto r = host.Exchange(device::CMD_DSP, 0x13, device::OP_GET, {});
         s = r.size() == 1 ? r[0].data : Bytes{};
       }
       EXPECT_EQ(s, (Bytes{11, 0, 0, 20, 1}));
     }},
    {"a whole update across processes",
     {"--version", "15.1", "--version-after-update", "16.3", "--restart-ms", "100", "--reboot-ms", "100"},
     [](Client& host, SimProgram&, const std::string& path) {
       EXPECT_EQ(host.Exchange(CMD_MCU, 0x01, OP_SET, {}), std::vector<Reply>{AckOf(0x01)});
       EXPECT_TRUE(host.ClosedWithin(5000));
       ASSERT_TRUE(host.ConnectWithin(path, 5000));
       const Bytes payload = sim::MakeUpgradePayload(Bytes(40, 0x5A), 53, sim::UpgradeTarget::Mcu);
       const auto head = sim::MakeUpgradeHead(payload.size());
       EXPECT_EQ(host.Exchange(CMD_MCU, 0x02, OP_SET, Bytes(head.begin(), head.end())),
                 std::vector<Reply>{AckOf(0x02)});
       for (size_t left = payload.size(); left > 0;) {
         // Blocks go from the end, the odd-sized one first. The payload is 40 + 6 = 46 bytes, so
         // 14 bytes go to offset 32 and then 32 bytes to offset 0. One offset byte suffices below
         // 256.
         const size_t block = left == payload.size() && left % 32 != 0 ? left % 32 : 32;
         left -= block;
         Bytes d = {0, 0, 0, static_cast<uint8_t>(left)};
         d.insert(d.end(), payload.begin() + static_cast<std::ptrdiff_t>(left),
                  payload.begin() + static_cast<std::ptrdiff_t>(left + block));
         d.resize(36, 0);
         EXPECT_EQ(host.Exchange(CMD_MCU, 0x03, OP_SET, d), std::vector<Reply>{AckOf(0x03)});
       }
       host.Send(CMD_MCU, 0x04, OP_SET, {});
       EXPECT_TRUE(host.ClosedWithin(5000));
       ASSERT_TRUE(host.ConnectWithin(path, 5000));
       EXPECT_EQ(host.Handshake(), (Bytes{0x00, 53, 16, 3}));
     }},
};

TEST(SimProgramTest, EveryKnobIsReachableFromTheCommandLine) {
  for (const KnobCase& knob : kKnobs) {
    SCOPED_TRACE(knob.name);
    TempDir dir;
    SimProgram program(dir, knob.options);
    ASSERT_TRUE(program.Started());
    Client host;
    const std::string path = dir.File("sock");
    if (std::find(knob.options.begin(), knob.options.end(), "--unplugged") == knob.options.end()) {
      ASSERT_TRUE(host.ConnectWithin(path, 10000));
    } else {
      // No socket exists while unplugged, so the log is watched instead. SIGUSR1 ends a process by
      // default, so the check must not send it before the handler is installed.
      ASSERT_TRUE(program.WaitUntilServing(10000));
    }
    knob.check(host, program, path);
    EXPECT_EQ(program.EndWith(SIGTERM), 0);
  }
}

TEST(SimProgramTest, RefusesBadOptions) {
  for (std::vector<std::string> options :
       {std::vector<std::string>{"--model", "300"}, std::vector<std::string>{"--version", "15"},
        std::vector<std::string>{"--frobnicate"}}) {
    TempDir dir;
    SimProgram program(dir, options);
    ASSERT_TRUE(program.Started());
    // Status 2 stands for bad options, while the occupied path in the next test gives 1.
    EXPECT_EQ(program.EndWith(0), 2);
    EXPECT_FALSE(Exists(dir.File("sock")));
  }
}

TEST(SimProgramTest, LeavesAFileThatIsNotASocketAlone) {
  TempDir dir;
  const std::string path = dir.File("sock");
  { std::ofstream(path) << "keep me"; }
  SimProgram program(dir, {});
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.EndWith(0), 1);
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

}  // namespace
