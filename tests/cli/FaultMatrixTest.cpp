// Every wire fault of the virtual processor at every phase of the command-line tool's work: each
// cell ends with the right exit code and message, and with the processor's exact file or none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "ImageWriter.h"
#include "SimLink.h"
#include "cli/CliApp.h"
#include "device/ProtocolCodes.h"
#include "platform/Clock.h"
#include "sim/UpgradeImage.h"
#include "sim/VirtualProcessor.h"

namespace {

namespace fs = std::filesystem;
using namespace device;

enum class Fault { Drop, BadChecksum, Split, Garbage, NotReady, Unplug };
enum class Phase { Handshake, ReadOut, Push, SceneSave, UpdateStart, UpdateMiddle, UpdateFinish };

const char* Name(Fault f) {
  switch (f) {
    case Fault::Drop:
      return "drop";
    case Fault::BadChecksum:
      return "bad checksum";
    case Fault::Split:
      return "split";
    case Fault::Garbage:
      return "garbage";
    case Fault::NotReady:
      return "not ready";
    case Fault::Unplug:
      return "unplug";
  }
  return "";
}

const char* Name(Phase p) {
  switch (p) {
    case Phase::Handshake:
      return "handshake";
    case Phase::ReadOut:
      return "read-out";
    case Phase::Push:
      return "push";
    case Phase::SceneSave:
      return "scene save";
    case Phase::UpdateStart:
      return "update start";
    case Phase::UpdateMiddle:
      return "update middle";
    case Phase::UpdateFinish:
      return "update finish";
  }
  return "";
}

// The command whose reply the fault hits, and which occurrence of it.
struct Trigger {
  uint8_t group, sub, op;
  int occurrence;
};

Trigger TriggerOf(Phase p) {
  switch (p) {
    case Phase::Handshake:
      return {CMD_MCU, MCU_HANDSHAKE, OP_SET, 1};
    case Phase::ReadOut:
      return {CMD_DSP, DSP_CH_TYPE, OP_GET, 1};
    case Phase::Push:
      return {CMD_DSP, DSP_CH_TYPE, OP_SET, 1};
    case Phase::SceneSave:
      return {CMD_FLASH, FLASH_SCENE_SAVE, OP_SET, 1};
    case Phase::UpdateStart:
      return {CMD_MCU, MCU_UPG_START, OP_SET, 1};
    case Phase::UpdateMiddle:
      return {CMD_MCU, MCU_UPG_DATA, OP_SET, 3};
    case Phase::UpdateFinish:
      return {CMD_MCU, MCU_UPG_FINISH, OP_SET, 1};
  }
  return {};
}

// What a cell must end with.
struct Outcome {
  int exit;
  const char* message;  // a part of the error output; empty when the command succeeds
};

class FaultMatrix : public ::testing::Test {
 protected:
  FaultMatrix() {
    dir = fs::temp_directory_path() / ("tavrin-faults-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~FaultMatrix() override { fs::remove_all(dir); }

  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.mainVersionAfterUpdate = 15;
    config.slaveVersionAfterUpdate = 4;
    return config;
  }

  // A processor whose speaker assignment and levels are not the defaults, so that a file made
  // of defaults cannot pass for its read-out.
  std::shared_ptr<sim::VirtualProcessor> Processor() {
    auto vp = std::make_shared<sim::VirtualProcessor>(Config());
    sim::ProcessorState st = vp->State();
    for (int ch = 0; ch < 8; ++ch) {
      st.live.outputs[ch].type = static_cast<uint8_t>(1 + ch);
      st.live.outputs[ch].level = static_cast<int8_t>(-2 * ch);
    }
    vp->SetState(st);
    return vp;
  }

  int Run(const std::shared_ptr<sim::VirtualProcessor>& vp, std::vector<std::string> args) {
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

  std::string File(const std::string& name) const { return (dir / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool McuImage(const std::string& path) {
    imagegen::ImageLayout layout;
    layout.type = 1;
    layout.payload = sim::MakeUpgradePayload(imagegen::PatternPayload(600), 0x35, sim::UpgradeTarget::Mcu);
    const auto head = sim::MakeUpgradeHead(layout.payload.size());
    std::copy(head.begin(), head.end(), layout.head.begin());
    return imagegen::WriteFile(path, imagegen::SingleImage(layout));
  }

  // Arms the fault on the processor just before it answers the trigger command.
  static void Arm(sim::VirtualProcessor& vp, Fault fault) {
    switch (fault) {
      case Fault::Drop:
        vp.DropNextReplies(1);
        break;
      case Fault::BadChecksum:
        vp.CorruptNextReplies(1);
        break;
      case Fault::Split:
        vp.SplitNextReplies(1);
        break;
      case Fault::Garbage:
        vp.GarbageBeforeNextReplies(1);
        break;
      case Fault::Unplug:
        vp.UnplugAfterExchanges(1);  // this very report: pulled out before it answers
        break;
      case Fault::NotReady:
        break;  // armed before the transfer
    }
  }

  platform::ScopedClockScale fast{0.002};
  fs::path dir;
  std::ostringstream out, err;
  std::atomic<bool> interrupted{false};
};

// The phases the tool's commands go through, and what each command leaves behind.
TEST_F(FaultMatrix, EveryFaultAtEveryPhaseEndsRight) {
  // The reference read-out, with no fault.
  {
    auto vp = Processor();
    ASSERT_EQ(Run(vp, {"read", File("ref.spf")}), cli::kExitOk) << err.str();
  }
  const std::string reference = Slurp(File("ref.spf"));
  ASSERT_TRUE(McuImage(File("MCU_UPG.BIN")));

  const Outcome ok{cli::kExitOk, ""};
  const Outcome gone{cli::kExitFailed, "the processor was disconnected"};
  struct Cell {
    Phase phase;
    Fault fault;
    Outcome outcome;
  };
  const std::vector<Cell> cells = {
      // One lost or corrupted reply is asked for again; split and garbage are rebuilt.
      {Phase::Handshake, Fault::Drop, ok},
      {Phase::Handshake, Fault::BadChecksum, ok},
      {Phase::Handshake, Fault::Split, ok},
      {Phase::Handshake, Fault::Garbage, ok},
      {Phase::Handshake, Fault::Unplug, {cli::kExitWrongProcessor, "does not answer"}},
      {Phase::ReadOut, Fault::Drop, ok},
      {Phase::ReadOut, Fault::BadChecksum, ok},
      {Phase::ReadOut, Fault::Split, ok},
      {Phase::ReadOut, Fault::Garbage, ok},
      {Phase::ReadOut, Fault::Unplug, gone},
      // A push whose acknowledgement is lost may well have reached the processor, but the user is
      // not told it arrived: the push goes on and names what went unconfirmed.
      {Phase::Push, Fault::Drop, {cli::kExitFailed, "did not confirm 1 of 242 commands of the push"}},
      {Phase::Push, Fault::BadChecksum, {cli::kExitFailed, "did not confirm 1 of 242 commands of the push"}},
      {Phase::Push, Fault::Split, ok},
      {Phase::Push, Fault::Garbage, ok},
      {Phase::Push, Fault::Unplug, gone},
      // A save is not repeated on a guess; without its acknowledgement the user is told.
      {Phase::SceneSave, Fault::Drop, {cli::kExitFailed, "did not confirm saving scene 3"}},
      {Phase::SceneSave, Fault::BadChecksum, {cli::kExitFailed, "did not confirm saving scene 3"}},
      {Phase::SceneSave, Fault::Split, ok},
      {Phase::SceneSave, Fault::Garbage, ok},
      {Phase::SceneSave, Fault::Unplug, gone},
      // A start acknowledgement lost or corrupted is waited for, up to its limit.
      {Phase::UpdateStart, Fault::Drop, {cli::kExitFailed, "waits in its update mode"}},
      {Phase::UpdateStart, Fault::BadChecksum, {cli::kExitFailed, "waits in its update mode"}},
      {Phase::UpdateStart, Fault::Split, ok},
      {Phase::UpdateStart, Fault::Garbage, ok},
      {Phase::UpdateStart, Fault::NotReady, {cli::kExitFailed, "refused the update"}},
      {Phase::UpdateStart, Fault::Unplug, gone},
      // A block whose acknowledgement is lost or corrupted is waited for, never taken for an
      // unplug: the update ends as one the processor stopped answering.
      {Phase::UpdateMiddle, Fault::Drop, {cli::kExitFailed, "stopped answering"}},
      {Phase::UpdateMiddle, Fault::BadChecksum, {cli::kExitFailed, "stopped answering"}},
      {Phase::UpdateMiddle, Fault::Split, ok},
      {Phase::UpdateMiddle, Fault::Garbage, ok},
      {Phase::UpdateMiddle, Fault::NotReady, ok},
      {Phase::UpdateMiddle, Fault::Unplug, gone},
      // The finish is not waited for.
      {Phase::UpdateFinish, Fault::Drop, ok},
      {Phase::UpdateFinish, Fault::BadChecksum, ok},
      {Phase::UpdateFinish, Fault::Split, ok},
      {Phase::UpdateFinish, Fault::Garbage, ok},
      // Pulled out for good as it takes the finish: the image is in, the unit never returns.
      {Phase::UpdateFinish,
       Fault::Unplug,
       {cli::kExitFailed, "the image was taken, but the processor did not come back"}},
  };

  for (const Cell& c : cells) {
    SCOPED_TRACE(std::string(Name(c.phase)) + " / " + Name(c.fault));
    auto vp = Processor();
    const Trigger t = TriggerOf(c.phase);
    std::atomic<int> seen{0};
    testsupport::HostWrites writes(*vp);
    writes.OnWrite([&](size_t, const testsupport::Frame& f) {
      if (f.group == t.group && f.sub == t.sub && f.op == t.op && ++seen == t.occurrence) Arm(*vp, c.fault);
    });
    if (c.fault == Fault::NotReady) {
      if (c.phase == Phase::UpdateStart) vp->NotReadyOnNextStarts(1);
      if (c.phase == Phase::UpdateMiddle) vp->NotReadyOnBlock(t.occurrence - 1);
    }

    const std::string file = File("out.spf");
    fs::remove(file);
    int code = -1;
    switch (c.phase) {
      case Phase::Handshake:
      case Phase::ReadOut:
        code = Run(vp, {"read", file});
        break;
      case Phase::Push:
        code = Run(vp, {"push", File("ref.spf")});
        break;
      case Phase::SceneSave:
        code = Run(vp, {"scene", "save", "3", "Faulty"});
        break;
      case Phase::UpdateStart:
      case Phase::UpdateMiddle:
      case Phase::UpdateFinish:
        code = Run(vp, {"flash", File("MCU_UPG.BIN")});
        break;
    }
    EXPECT_EQ(code, c.outcome.exit) << err.str();
    if (*c.outcome.message != '\0') {
      EXPECT_NE(err.str().find(c.outcome.message), std::string::npos) << err.str();
    }
    EXPECT_GE(seen.load(), c.phase == Phase::Handshake || c.fault == Fault::Unplug ? 1 : t.occurrence)
        << "the fault was never armed";

    // What it leaves behind: the processor's exact file or none; the pushed settings in place.
    if (c.phase == Phase::Handshake || c.phase == Phase::ReadOut) {
      if (code == cli::kExitOk) {
        EXPECT_EQ(Slurp(file), reference) << "a file that is not the processor's";
      } else {
        EXPECT_FALSE(fs::exists(file));
      }
    }
    if (c.phase == Phase::Push && code == cli::kExitOk) {
      for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(vp->State().live.outputs[ch].type, 1 + ch);
    }
    if (c.phase >= Phase::UpdateStart && code == cli::kExitOk) {
      EXPECT_EQ(vp->Version().second, 4);
    }
  }
}

// Whichever single reply of the read-out is corrupted, the file is the processor's exact one:
// the query is asked again. (A default value standing in for a lost reply would show here.)
TEST_F(FaultMatrix, AnyOneCorruptedReplyOfTheReadOutIsAskedAgain) {
  size_t writesOfAReadOut = 0;
  {
    auto vp = Processor();
    testsupport::HostWrites writes(*vp);
    ASSERT_EQ(Run(vp, {"read", File("ref.spf")}), cli::kExitOk) << err.str();
    writesOfAReadOut = writes.Count();
  }
  const std::string reference = Slurp(File("ref.spf"));
  ASSERT_GT(writesOfAReadOut, 50u);
  for (size_t k = 1; k <= writesOfAReadOut; ++k) {
    SCOPED_TRACE(k);
    auto vp = Processor();
    testsupport::HostWrites writes(*vp);
    writes.OnWrite([&](size_t count, const testsupport::Frame&) {
      if (count == k) vp->CorruptNextReplies(1);
    });
    const std::string file = File("k.spf");
    fs::remove(file);
    ASSERT_EQ(Run(vp, {"read", file}), cli::kExitOk) << err.str();
    ASSERT_EQ(Slurp(file), reference);
  }
}

}  // namespace
