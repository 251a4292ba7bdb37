// An update worker's loop against the virtual processor: the whole transfer, a cancel between two
// blocks, and the ways a processor can drop out, each leaving no upgrade state behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "ImageWriter.h"
#include "SimLink.h"
#include "device/ProtocolCodes.h"
#include "firmware/UpgradeRunner.h"
#include "platform/Clock.h"
#include "sim/UpgradeImage.h"

using namespace device;
using firmware::RunResult;
using firmware::UpgradeRunner;
namespace fs = std::filesystem;

namespace {

// Fixture for the runner tests. The members build on each other in declaration order: the clock
// scale comes first and so is undone last, and `writes` is made from `sl.vp`, so it must stay
// below `sl`.
class Runner : public ::testing::Test {
 protected:
  Runner() {
    dir = fs::temp_directory_path() / ("tavrin-runner-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    sl->Hand_Connect();
  }
  ~Runner() override { fs::remove_all(dir); }

  // An MCU image the virtual processor takes: blocks * 32 payload bytes.
  std::string McuFile(size_t blocks, const char* name = "MCU_UPG.BIN") {
    // The footer's size is taken off the pattern so that body and footer together fill whole
    // blocks: blocks = 6 gives a payload of 192 bytes. The subtraction is unsigned, so blocks * 32
    // must not be smaller than the footer.
    const auto payload = sim::MakeUpgradePayload(imagegen::PatternPayload(blocks * 32 - sim::kPayloadFooterSize, 3),
                                                 0x35, sim::UpgradeTarget::Mcu);
    imagegen::ImageLayout layout;
    layout.type = 1;
    const auto head = sim::MakeUpgradeHead(payload.size());
    std::copy(head.begin(), head.end(), layout.head.begin());
    layout.payload = payload;
    const std::string path = (dir / name).string();
    imagegen::WriteFile(path, imagegen::SingleImage(layout));
    return path;
  }
  size_t BlocksWritten() {
    size_t n = 0;
    // Adds 1 for a data frame and 0 for anything else, so the start and finish commands do not
    // count.
    for (const auto& f : writes.Frames()) n += f.group == CMD_MCU && f.sub == MCU_UPG_DATA;
    return n;
  }

  platform::ScopedClockScale fast{0.01};
  fs::path dir;
  testsupport::SimLink sl;
  testsupport::HostWrites writes{*sl.vp};
  std::atomic<bool> cancel{false};
};

}  // namespace

TEST_F(Runner, AWholeTransferReportsStartThenRisingProgressToTheEnd) {
  UpgradeRunner runner(*sl);
  std::vector<int> seen;
  // -1 cannot equal the expected 0, so a start callback that is never made fails the test too.
  int startedAt = -1;
  const auto out = runner.Run(
      McuFile(6), cancel, [&] { startedAt = static_cast<int>(seen.size()); }, [&](int p) { seen.push_back(p); });
  EXPECT_EQ(out.result, RunResult::kDone);
  EXPECT_EQ(startedAt, 0) << "the start is told before any progress";
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(BlocksWritten(), 6u);
  EXPECT_EQ(sl->GetUpgradeState(), UPG_IDLE);
}

TEST_F(Runner, ACancelStopsAfterTheBlockInFlight) {
  // The flag goes up while the first of the 20 blocks is being written, so the runner has to
  // notice it before it sends the second.
  writes.OnWrite([this](size_t, const testsupport::Frame& f) {
    if (f.group == CMD_MCU && f.sub == MCU_UPG_DATA) cancel = true;
  });
  UpgradeRunner runner(*sl);
  const auto out = runner.Run(McuFile(20), cancel, nullptr, nullptr);
  EXPECT_EQ(out.result, RunResult::kCancelled);
  EXPECT_EQ(BlocksWritten(), 1u);
  EXPECT_EQ(sl->GetUpgradeState(), UPG_IDLE) << "the tool may connect again once the processor is back";
}

TEST_F(Runner, AProcessorThatGoesAwayOrFallsSilentEndsTheTransferAsFailed) {
  const struct {
    const char* what;
    bool unplug;
    firmware::FailReason why;
  } cases[] = {{"pulled out after the third block", true, firmware::FailReason::kGone},
               {"silent after the third block", false, firmware::FailReason::kStalled}};
  // Each case gets its own link, since the one before was left unplugged or silent. `cancel` stays
  // false, so a cancel cannot be what ends the run.
  for (const auto& c : cases) {
    testsupport::SimLink link;
    testsupport::HostWrites seen(*link.vp);
    link->Hand_Connect();
    int blocks = 0;
    seen.OnWrite([&](size_t, const testsupport::Frame& f) {
      // `++blocks` is the last operand, so only data blocks are counted and the fault strikes at
      // exactly the third. A repeated or further block would raise the count to 4 and fail the
      // check below.
      if (f.group != CMD_MCU || f.sub != MCU_UPG_DATA || ++blocks != 3) return;
      if (c.unplug) {
        link.vp->Unplug();
      } else {
        link.vp->DropNextReplies(1000000);
      }
    });
    UpgradeRunner runner(*link);
    const auto out = runner.Run(McuFile(20), cancel, nullptr, nullptr);
    EXPECT_EQ(out.result, RunResult::kFailed) << c.what;
    EXPECT_EQ(out.failure, c.why) << c.what;
    EXPECT_EQ(blocks, 3) << c.what << ": no block is sent again without its acknowledgement";
    EXPECT_EQ(link->GetUpgradeState(), UPG_IDLE) << c.what;
  }
}

TEST_F(Runner, ARefusedFileNeverReachesTheProcessor) {
  // The content is a well-formed MCU image, as in the other tests; only the name differs, so the
  // name is what gets it refused.
  const std::string path = McuFile(2, "firmware.bin");
  // Drops whatever the handshake in the constructor wrote, so a frame found later can only come
  // from `Run`.
  writes.Clear();
  UpgradeRunner runner(*sl);
  const auto out = runner.Run(path, cancel, nullptr, nullptr);
  EXPECT_EQ(out.result, RunResult::kStartFailed);
  EXPECT_EQ(out.startCode, firmware::LOAD_INVALID);
  EXPECT_TRUE(writes.Frames().empty());
  EXPECT_EQ(sl->GetUpgradeState(), UPG_IDLE);
}
