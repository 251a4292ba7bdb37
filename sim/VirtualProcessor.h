#pragma once

// The device side of the whole link: one processor that takes the host's output reports and
// answers with input reports, as the hardware would. Both the in-process transport and the
// socket server drive it through Open / Write / Read; tests reach its state and knobs directly.
//
// Thread-safe: the host's sender thread, a worker, a reboot timer and a test may all call in.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "device/CommandFrame.h"
#include "sim/ProcessorState.h"
#include "sim/SimConfig.h"
#include "sim/UpgradeImage.h"

namespace sim {

class VirtualProcessor {
 public:
  using Report = std::array<uint8_t, device::kInputReportSize>;
  using PlugCallback = std::function<void(bool plugged)>;

  explicit VirtualProcessor(const SimConfig& config = {});
  ~VirtualProcessor();
  VirtualProcessor(const VirtualProcessor&) = delete;
  VirtualProcessor& operator=(const VirtualProcessor&) = delete;

  // ---- the host's side ----

  // Starts a session (the host opened the device). False while the unit is unplugged. Reports
  // left over from an earlier session are discarded.
  bool Open(uint64_t& session);
  // Ends the session; a Read waiting on it returns at once.
  void Close(uint64_t session);
  // True while the session is open and the unit has not been pulled out since it began.
  bool SessionAlive(uint64_t session) const;
  // One output report (report id first). False when the session is over.
  bool Write(uint64_t session, const uint8_t* report, size_t len);
  // One input report, waiting up to timeout of real time. Returns the byte count, 0 on timeout,
  // -1 when the session is over.
  int Read(uint64_t session, uint8_t* buf, size_t len, std::chrono::milliseconds timeout);

  // ---- plugging ----

  bool IsPlugged() const;
  void Unplug();
  void Plug();
  // Callbacks run on the thread that changed the state (a caller or the reboot timer), never
  // under the processor's lock, so they may call back in.
  int SubscribePlug(PlugCallback callback);
  void UnsubscribePlug(int id);

  // ---- knobs ----

  SimConfig Config() const;
  void SetConfig(const SimConfig& config);
  void SetLatencyMs(uint32_t ms);
  void SetModel(uint8_t model);
  void SetVersion(uint8_t mainVersion, uint8_t slaveVersion);
  void SetHandshakeStatus(uint8_t status);
  // Each counts reply frames from now on.
  void DropNextReplies(int n);
  void CorruptNextReplies(int n);  // checksum off by one
  // Each over two input reports: the frame starts near the end of the first (zero filler
  // before it) and ends in the second.
  void SplitNextReplies(int n);
  void GarbageBeforeNextReplies(int n);
  // Answer ACK_NOT_READY to the next n upgrade start commands.
  void NotReadyOnNextStarts(int n);
  // Answer block k (0-based, of the next transfer) first with ACK_NOT_READY, then with ACK_READY.
  void NotReadyOnBlock(int k);
  // Acknowledge the next n set commands of this group and sub-command with code (ACK_NOT_READY
  // by default) and leave the state as it was: a processor busy with something else.
  void RefuseNextSets(uint8_t group, uint8_t sub, int n, uint8_t code = device::ACK_NOT_READY);
  // Pull the unit out on the k-th output report from now, before it answers; plug it in again
  // after replugMs (negative: stay out until Plug).
  void UnplugAfterExchanges(int k, int replugMs = -1);
  // Calibration runs started from now on fail with this code (status 11) after the level test;
  // negative: they succeed.
  void FailCalibration(int failCode);

  // ---- inspection ----

  // Sees every report that crosses: fromHost true for the host's output reports (report id
  // first), false for the input reports it takes. Runs on the caller's thread, outside the lock.
  using ReportObserver = std::function<void(bool fromHost, const uint8_t* report, size_t len)>;
  void SetReportObserver(ReportObserver observer);

  ProcessorState State() const;
  void SetState(const ProcessorState& state);
  uint64_t ExchangeCount() const;
  // Waits until a host read is blocked waiting for a report (tests of waking it); false when the
  // limit passed first.
  bool WaitForBlockedRead(std::chrono::milliseconds limit);
  bool InUpgradeMode() const;
  // A reboot is due: a command asked for one, and it happens at once or when its timer fires.
  bool RebootPending() const;
  std::pair<uint8_t, uint8_t> Version() const;
  // The image of the last finished transfer, as reassembled.
  std::vector<uint8_t> LastImage() const;

  // Bytes of the garbage fault, exposed for tests.
  static constexpr std::array<uint8_t, 3> kGarbage{0x12, 0xAA, 0x34};

 private:
  // A unit that reboots after answering goes once the host has taken the answer, or after the
  // host's own read timeout when it never does.
  static constexpr uint32_t kRebootGraceMs = 10000;
  // A reboot or factory default whose answer the host does not act upon: the answer may still be
  // queued behind an earlier one the host never read (the DSP finish), so do not wait long.
  static constexpr uint32_t kQuickRebootGraceMs = 1000;
  using Clock = std::chrono::steady_clock;
  using Frame = std::vector<uint8_t>;
  enum class TimerAction { Unplug, PlugNormal, PlugUpgrade, RebootIfPending };
  enum class RebootKind { None, Normal, IntoUpgrade };
  struct Pending {
    Clock::time_point readyAt;
    Report bytes;
  };
  struct Timed {
    Clock::time_point at;
    TimerAction action;
  };
  struct Transfer {
    bool active = false;
    UpgradeTarget target = UpgradeTarget::Mcu;
    std::vector<uint8_t> image;
    std::vector<bool> have;
    int blocks = 0;
    bool badBlock = false;
  };
  struct IrcStep {
    uint8_t status;
    uint8_t channel;
    uint8_t progress;
    uint8_t failCode = 0;
  };
  struct IrcRun {
    std::vector<IrcStep> steps;
    size_t next = 0;
    uint8_t lastStatus = 12;
    uint8_t lastChannel = 0;
    uint8_t lastProgress = 0;
    uint8_t lastFailCode = 0;
    bool stopped = false;
    bool results = false;
    uint16_t mask = 0;
  };

  // Frame dispatch, one per group; each appends its reply frames.
  void HandleFrameLocked(uint8_t group, uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleDspLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleDspSetLocked(uint8_t sub, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleDspGetLocked(uint8_t sub, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleIrcLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleFlashLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleMcuLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void HandleKtvLocked(uint8_t sub, uint8_t op, const uint8_t* d, size_t n, std::vector<Frame>& out);

  // Upgrade side.
  void StartTransferLocked(uint8_t group, uint8_t sub, UpgradeTarget target, const uint8_t* d, size_t n,
                           std::vector<Frame>& out);
  void TransferBlockLocked(uint8_t group, uint8_t sub, const uint8_t* d, size_t n, std::vector<Frame>& out);
  void FinishTransferLocked(uint8_t group, uint8_t sub, std::vector<Frame>& out);

  // Auto-calibration side.
  void StartIrcLocked(uint16_t mask);
  void ApplyIrcLocked();

  // The scene a scene byte addresses, or null when the byte names none.
  SceneSettings* SceneLocked(uint8_t scene);

  void QueueRepliesLocked(std::vector<Frame>& frames);
  void UnplugLocked();
  void PlugLocked(bool upgradeMode);
  // graceMs 0: at once, the answer is not waited for.
  void RequestRebootLocked(RebootKind kind, uint32_t graceMs);
  void RebootNowLocked();
  void ScheduleLocked(uint32_t delayMs, TimerAction action);
  void TimerLoop();
  void Notify(bool plugged);
  void NotifyQueued();

  mutable std::mutex mMutex;
  std::condition_variable mCv;       // outbox and session changes
  std::condition_variable mTimerCv;  // timer list changes
  SimConfig mConfig;
  ProcessorState mState;
  std::deque<Pending> mOutbox;
  bool mPlugged = true;
  uint64_t mGeneration = 1;   // bumped on every unplug
  uint64_t mOpenSession = 0;  // session id of the open host, 0 when none
  uint64_t mOpenGeneration = 0;
  uint64_t mNextSession = 1;
  uint64_t mExchanges = 0;
  int mBlockedReads = 0;

  // Faults.
  int mDropReplies = 0;
  int mCorruptReplies = 0;
  int mSplitReplies = 0;
  int mGarbageReplies = 0;
  int mNotReadyStarts = 0;
  struct Refusal {
    uint8_t group = 0, sub = 0, code = 0;
    int count = 0;
  };
  Refusal mRefusal;
  int mNotReadyBlock = -1;
  int mUnplugCountdown = 0;
  int mReplugMs = -1;
  int mIrcFailCode = -1;

  // Upgrade and reboot.
  bool mUpgradeMode = false;
  Transfer mTransfer;
  std::vector<uint8_t> mLastImage;
  bool mUpdateVerified = false;  // applied at the next reboot
  UpgradeTarget mVerifiedTarget = UpgradeTarget::Mcu;
  RebootKind mReboot = RebootKind::None;
  bool mRebootAtOnce = false;

  IrcRun mIrc;

  std::vector<Timed> mTimers;
  bool mStopping = false;
  std::vector<bool> mPendingNotes;  // plug notifications not yet delivered

  std::mutex mObserverMutex;  // held while the observer runs, so that it can be replaced safely
  ReportObserver mObserver;
  std::recursive_mutex mDeliverMutex;  // keeps notifications in order
  std::mutex mSubsMutex;
  std::vector<std::pair<int, PlugCallback>> mSubscribers;
  int mNextSubscriber = 1;

  std::thread mTimerThread;
};

}  // namespace sim
