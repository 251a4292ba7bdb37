/*
 * Carries one image to the processor: starts the transfer, then steps it until it ends, is
 * cancelled or is given up. Each turn looks at the cancel flag, then at reachability and the stall
 * time, and only then makes a step. Abandon is called on each exit taken from inside the loop.
 */
#include "firmware/UpgradeRunner.h"

#include "device/ProtocolCodes.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace firmware {

RunOutcome UpgradeRunner::Run(const std::string& path, const std::atomic<bool>& cancel, const Started& started,
                              const Progress& progress) {
  RunOutcome out;
  out.startCode = mUpgrade.UpgradeStart(path);
  if (out.startCode != LOAD_OK) {
    DebugLog(L"UpgradeStart failed %d\n", out.startCode);
    out.result = RunResult::kStartFailed;
    return out;
  }
  if (started) started();
  int p = 0;
  int goneSteps = 0;
  int64_t lastMove = mLink.GetClock().NowMs();
  while (p <= 100) {
    if (cancel.load()) {
      DebugLog(L"upgrade cancelled after %d blocks\n", mUpgrade.Acknowledgements());
      mUpgrade.Abandon();
      out.result = RunResult::kCancelled;
      return out;
    }
    // Counts misses in a row: one reachable answer sets it back to 0, and the ninth miss in a row
    // gives up.
    goneSteps = mLink.IsDeviceReachable() ? 0 : goneSteps + 1;
    if (goneSteps > kGoneSteps || mLink.GetClock().NowMs() - lastMove > static_cast<int64_t>(kStallLimitMs)) {
      DebugLog(goneSteps > kGoneSteps ? L"upgrade: the processor is gone\n"
                                      : L"upgrade: the processor stopped answering\n");
      mUpgrade.Abandon();
      out.result = RunResult::kFailed;
      out.failure = goneSteps > kGoneSteps ? FailReason::kGone : FailReason::kStalled;
      return out;
    }
    const int acknowledged = mUpgrade.Acknowledgements();
    p = mUpgrade.UpgradeProcess();
    // Only a newly acknowledged block restarts the stall time, not a step that merely returned.
    if (mUpgrade.Acknowledgements() != acknowledged) lastMove = mLink.GetClock().NowMs();
    // Values above 100 are end codes, not percentages, and are not reported.
    if (p <= 100 && progress) progress(p);
  }
  if (p == UPGRADE_DONE) {
    out.result = RunResult::kDone;
    return out;
  }
  out.result = RunResult::kFailed;
  out.failure = mLink.IsDeviceReachable() ? FailReason::kRefused : FailReason::kGone;
  return out;
}

}  // namespace firmware
