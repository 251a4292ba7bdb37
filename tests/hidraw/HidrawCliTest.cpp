// tavrin-cli with its default device (hidapi) against a processor behind an emulated hidraw node:
// a whole read-out and a push carry exactly the reports they carry over the in-process virtual
// processor, a pulled-out processor and a node this user may not open end with their messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "HidrawBed.h"
#include "cli/CliApp.h"
#include "sim/ProcessorState.h"
#include "sim/VirtualProcessor.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HidrawBed;
using Bytes = std::vector<uint8_t>;

// Every report between host and processor, in order, as the processor saw it.
class Recorder {
 public:
  explicit Recorder(sim::VirtualProcessor& vp) : mVp(vp) {
    vp.SetReportObserver([this](bool fromHost, const uint8_t* r, size_t n) {
      std::lock_guard lock(mMutex);
      (fromHost ? mOut : mIn).emplace_back(r, r + n);
      if (fromHost && mOnHostReport) mOnHostReport(mOut.size());
    });
  }
  ~Recorder() { mVp.SetReportObserver(nullptr); }
  std::vector<Bytes> Out() {
    std::lock_guard lock(mMutex);
    return mOut;
  }
  std::vector<Bytes> In() {
    std::lock_guard lock(mMutex);
    return mIn;
  }
  void Clear() {
    std::lock_guard lock(mMutex);
    mOut.clear();
    mIn.clear();
  }
  // Runs on the processor's thread after the host's report number count arrived.
  void OnHostReport(std::function<void(size_t count)> hook) {
    std::lock_guard lock(mMutex);
    mOnHostReport = std::move(hook);
  }

 private:
  sim::VirtualProcessor& mVp;
  std::mutex mMutex;
  std::vector<Bytes> mOut, mIn;
  std::function<void(size_t)> mOnHostReport;
};

class HidrawCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bed.Unavailable().empty()) GTEST_SKIP() << "hidraw test bed unavailable: " << bed.Unavailable();
    dir = fs::temp_directory_path() / ("tavrin-hidraw-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // Runs the tool on device (hid when sim is null, else that in-process processor).
  int Run(std::vector<std::string> args, std::shared_ptr<sim::VirtualProcessor> simVp = nullptr) {
    out.str("");
    err.str("");
    if (simVp) args.insert(args.begin(), {"--device", "sim"});
    cli::CliEnv env;
    env.out = &out;
    env.err = &err;
    env.simProcessor = simVp;
    return cli::RunCli(args, env);
  }
  std::string File(const char* name) const { return (dir / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static sim::ProcessorState TunedState(sim::ProcessorState st) {
    st.live.outputs[2].level = -14;
    st.live.outputs[0].eq[17].gain = 24;
    st.live.outputs[5].delayMs = 3;
    st.live.outputs[7].hpFreq = 80;
    st.live.sources[4].mix[6] = 0x21;
    return st;
  }

  HidrawBed bed;
  fs::path dir;
  std::ostringstream out, err;
};

TEST_F(HidrawCli, ReadAndPushCarryTheSameReportsAsTheInProcessProcessor) {
  auto hid = bed.Add({});
  auto local = std::make_shared<sim::VirtualProcessor>();
  const sim::ProcessorState tuned = TunedState(hid->State());
  hid->SetState(tuned);
  local->SetState(tuned);
  Recorder overHid(*hid), overLocal(*local);

  ASSERT_EQ(Run({"read", File("hid.spf")}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"read", File("local.spf")}, local), cli::kExitOk) << err.str();
  EXPECT_EQ(Slurp(File("hid.spf")), Slurp(File("local.spf")));
  EXPECT_EQ(overHid.Out(), overLocal.Out());
  EXPECT_EQ(overHid.In(), overLocal.In());
  ASSERT_FALSE(overHid.Out().empty());
  for (const Bytes& r : overHid.Out()) {
    ASSERT_EQ(r.size(), 65u);
    EXPECT_EQ(r[0], 0x00) << "report id";
  }
  for (const Bytes& r : overHid.In()) EXPECT_EQ(r.size(), 64u);

  // The file pushed into processors at their factory state leaves both as the tuned one was.
  hid->SetState(sim::FactoryState());
  local->SetState(sim::FactoryState());
  overHid.Clear();
  overLocal.Clear();
  ASSERT_EQ(Run({"push", File("hid.spf")}), cli::kExitOk) << err.str();
  ASSERT_EQ(Run({"push", File("hid.spf")}, local), cli::kExitOk) << err.str();
  EXPECT_TRUE(hid->State().live == tuned.live);
  EXPECT_EQ(overHid.Out(), overLocal.Out());
  EXPECT_EQ(overHid.In(), overLocal.In());
}

TEST_F(HidrawCli, AProcessorPulledOutDuringTheReadOutIsReported) {
  auto hid = bed.Add({});
  Recorder rec(*hid);
  // Pulled out in the middle of the read-out, while the host waits for a reply that does not
  // come; the bed is driven from a thread of its own, since the hook runs on the thread that
  // serves the processor.
  std::mutex m;
  std::condition_variable cv;
  bool pull = false;
  rec.OnHostReport([&](size_t count) {
    if (count != 40) return;
    hid->DropNextReplies(1000);
    std::lock_guard lock(m);
    pull = true;
    cv.notify_all();
  });
  std::thread puller([&] {
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return pull; })) bed.Unplug(0);
  });
  const int code = Run({"read", File("a.spf")});
  puller.join();
  EXPECT_EQ(code, cli::kExitFailed) << err.str();
  EXPECT_NE(err.str().find("disconnected"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(File("a.spf")));
}

TEST_F(HidrawCli, ANodeThisUserMayNotOpenNamesTheRule) {
  bed.Add({});
  bed.Deny(0);
  EXPECT_EQ(Run({"--json", "info"}), cli::kExitNoProcessor);
  EXPECT_NE(err.str().find("/dev/hidraw0"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("70-tavrin.rules"), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("\"deniedNode\":\"/dev/hidraw0\""), std::string::npos) << out.str();

  // Nothing plugged in at all is told apart.
  HidrawBed empty;
  EXPECT_EQ(Run({"info"}), cli::kExitNoProcessor);
  EXPECT_NE(err.str().find("no processor found"), std::string::npos) << err.str();
}

}  // namespace
