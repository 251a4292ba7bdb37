#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "firmware/FirmwareUpgrade.h"

namespace firmware {

// How one image's update ended.
enum class RunResult {
  kDone,         // every block taken; the processor restarts with the new firmware
  kFailed,       // refused, unplugged or silent during the transfer
  kStartFailed,  // UpgradeStart refused: see RunOutcome::startCode
  kCancelled,    // stopped between two steps at the caller's request
};

// Why a transfer failed (kFailed).
enum class FailReason {
  kNone,
  kRefused,  // the processor answered, but did not take the image (a refusal, a failed finish)
  kGone,     // the processor went away and did not report the finish
  kStalled,  // the processor took no block for kStallLimitMs
};

struct RunOutcome {
  RunResult result = RunResult::kFailed;
  int startCode = 0;  // UpgradeStart's result when it refused
  FailReason failure = FailReason::kNone;
};

// The loop an update worker runs for one image: UpgradeStart, then UpgradeProcess step by step
// until the transfer ends, reporting each progress value. It never leaves the link's upgrade
// state behind it: however the loop ends (cancelled, processor gone, processor silent), the
// state is back at UPG_IDLE, so the tool can connect again when the processor returns.
//
// Runs on the worker's thread; cancel is written by another thread and read between two steps,
// so a cancel takes effect after the block in flight.
class UpgradeRunner {
 public:
  // A processor that has not taken a block for this long is given up (each block is answered in
  // well under a second; a read of its own waits 10 s).
  static constexpr uint32_t kStallLimitMs = 40000;
  // A processor restarts right after it took its last block, so a gone device gets a few steps
  // to report the finish first.
  static constexpr int kGoneSteps = 8;

  explicit UpgradeRunner(device::DspDevice& link) : mLink(link), mUpgrade(link) {}

  using Started = std::function<void()>;
  using Progress = std::function<void(int percent)>;
  RunOutcome Run(const std::string& path, const std::atomic<bool>& cancel, const Started& started,
                 const Progress& progress);

 private:
  device::DspDevice& mLink;
  FirmwareUpgrade mUpgrade;
};

}  // namespace firmware
