/*
 * Simulates the unit behind one lock. Write checks a host report, passes a whole frame to the
 * group handlers and queues their replies in the outbox; Read takes them out once their ready time
 * has come. A timer thread carries out delayed plugging and reboots. Code that changes the plug
 * state under the lock only leaves a note, and NotifyQueued delivers the notes after the lock is
 * released, so callers must run it once they have let go. Methods ending in Locked expect mMutex
 * to be held already.
 */
#include "sim/VirtualProcessor.h"

#include <algorithm>

#include "platform/Clock.h"

namespace sim {
VirtualProcessor::VirtualProcessor(const SimConfig& config) : mConfig(config), mState(FactoryState()) {
  mTimerThread = std::thread([this] { TimerLoop(); });
}

// mStopping is set under the lock so that the timer thread cannot test it, miss the change and
// then sleep through the notify. The join must come last, since the loop uses the members.
VirtualProcessor::~VirtualProcessor() {
  {
    std::lock_guard lk(mMutex);
    mStopping = true;
  }
  mTimerCv.notify_all();
  mCv.notify_all();
  mTimerThread.join();
}

// ---- host side ----

bool VirtualProcessor::Open(uint64_t& session) {
  std::lock_guard lk(mMutex);
  if (!mPlugged) return false;
  session = mNextSession++;
  // Opening replaces whatever session was open, and the notify below makes a Read blocked on the
  // older id return -1. Ids start at 1, which leaves 0 free to mean no session.
  mOpenSession = session;
  mOpenGeneration = mGeneration;
  mOutbox.clear();
  mCv.notify_all();
  return true;
}

void VirtualProcessor::Close(uint64_t session) {
  std::lock_guard lk(mMutex);
  // A late close with an old id changes nothing: after sessions 1 and 2 were opened, Close(1)
  // leaves 2 open.
  if (session != 0 && session == mOpenSession) mOpenSession = 0;
  mCv.notify_all();
}

bool VirtualProcessor::SessionAlive(uint64_t session) const {
  std::lock_guard lk(mMutex);
  // The generation keeps a session dead after a replug. If it began at generation 1 and the unit
  // was pulled and plugged again, mGeneration is 2 and mPlugged is true, yet the session stays
  // over.
  return session != 0 && session == mOpenSession && mOpenGeneration == mGeneration && mPlugged;
}

void VirtualProcessor::SetReportObserver(ReportObserver observer) {
  std::lock_guard lk(mObserverMutex);
  mObserver = std::move(observer);
}

bool VirtualProcessor::Write(uint64_t session, const uint8_t* report, size_t len) {
  // Checked here so that the observer sees no report of a dead session, and again below because
  // the lock is free while the observer runs and the unit may be pulled out meanwhile.
  if (!SessionAlive(session)) return false;
  {
    std::lock_guard lk(mObserverMutex);
    if (mObserver && report != nullptr) mObserver(true, report, len);
  }
  {
    std::lock_guard lk(mMutex);
    if (!(session != 0 && session == mOpenSession && mOpenGeneration == mGeneration && mPlugged)) return false;
    ++mExchanges;
    // With a countdown of 1 the very next report pulls the unit out. That report is counted but
    // its frame is not handled, and Write still returns true.
    if (mUnplugCountdown > 0 && --mUnplugCountdown == 0) {
      UnplugLocked();
      if (mReplugMs >= 0) ScheduleLocked(static_cast<uint32_t>(mReplugMs), TimerAction::PlugNormal);
    } else if (report != nullptr && len >= 1 + 7) {
      // The frame follows the report id. Anything that is not a whole frame with a matching
      // checksum is ignored, as the unit's own receiver would.
      const uint8_t* f = report + 1;
      const size_t avail = len - 1;
      const uint8_t l = f[2];
      // l counts group, sub, op and data, so a frame takes l + 4 bytes. With l = 4 there is one
      // data byte at f[6] and the checksum is f[7], 8 bytes in all. The length tests must stand
      // before the checksum test, which would otherwise read past the report.
      if (f[0] == device::FRAME_HEAD1 && f[1] == device::FRAME_HEAD2 && l >= 3 && size_t{l} + 4 <= avail &&
          device::FrameChecksum(f + 2, size_t{l} + 1) == f[size_t{l} + 3]) {
        std::vector<Frame> replies;
        HandleFrameLocked(f[3], f[4], f[5], f + 6, size_t{l} - 3, replies);
        QueueRepliesLocked(replies);
        // Nothing left for the host to take (answer dropped, or none awaited): go now.
        if (mReboot != RebootKind::None && (mRebootAtOnce || mOutbox.empty())) RebootNowLocked();
      }
    }
  }
  NotifyQueued();
  return true;
}

int VirtualProcessor::Read(uint64_t session, uint8_t* buf, size_t len, std::chrono::milliseconds timeout) {
  int result = 0;
  {
    std::unique_lock lk(mMutex);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      // Tested again after every wake and before the outbox is looked at, so a session that ended
      // while waiting gets -1.
      if (mStopping || !(session != 0 && session == mOpenSession && mOpenGeneration == mGeneration && mPlugged)) {
        result = -1;
        break;
      }
      const auto now = Clock::now();
      // Only the front is looked at, so replies leave in the order they were queued even if the
      // latency was lowered in between.
      if (!mOutbox.empty() && mOutbox.front().readyAt <= now) {
        const size_t n = std::min(len, mOutbox.front().bytes.size());
        std::copy_n(mOutbox.front().bytes.begin(), n, buf);
        mOutbox.pop_front();
        result = static_cast<int>(n);
        // A unit that reboots after a command does so once its answer has been taken.
        if (mOutbox.empty() && mReboot != RebootKind::None) RebootNowLocked();
        break;
      }
      // Comes after the outbox test, so a timeout of 0 still takes a report that is ready.
      if (now >= deadline) break;
      auto until = deadline;
      // Sleeps to the earlier of the two times: with a timeout of 100 ms and a reply due in 5 ms,
      // it wakes after 5.
      if (!mOutbox.empty()) until = std::min(until, mOutbox.front().readyAt);
      // The count and the notify are what WaitForBlockedRead waits for; it shares mCv with the
      // readers.
      ++mBlockedReads;
      mCv.notify_all();
      mCv.wait_until(lk, until);
      --mBlockedReads;
    }
  }
  if (result > 0) {
    std::lock_guard lk(mObserverMutex);
    if (mObserver) mObserver(false, buf, static_cast<size_t>(result));
  }
  NotifyQueued();
  return result;
}

// ---- plugging ----

bool VirtualProcessor::IsPlugged() const {
  std::lock_guard lk(mMutex);
  return mPlugged;
}

void VirtualProcessor::Unplug() {
  {
    std::lock_guard lk(mMutex);
    UnplugLocked();
  }
  NotifyQueued();
}

void VirtualProcessor::Plug() {
  {
    std::lock_guard lk(mMutex);
    PlugLocked(false);
  }
  NotifyQueued();
}

int VirtualProcessor::SubscribePlug(PlugCallback callback) {
  std::lock_guard lk(mSubsMutex);
  const int id = mNextSubscriber++;
  mSubscribers.emplace_back(id, std::move(callback));
  return id;
}

// The delivery lock is recursive, so a callback may unsubscribe itself. NotifyQueued loops over
// its own copy of the list, which this erase does not disturb.
void VirtualProcessor::UnsubscribePlug(int id) {
  // Waits for a delivery in flight, so that the subscriber may go away once this returns.
  std::lock_guard deliver(mDeliverMutex);
  std::lock_guard lk(mSubsMutex);
  std::erase_if(mSubscribers, [id](const auto& s) { return s.first == id; });
}

void VirtualProcessor::UnplugLocked() {
  // Pulling out a unit that is already out leaves no second note and does not bump the generation
  // again.
  if (!mPlugged) return;
  mPlugged = false;
  ++mGeneration;
  mOutbox.clear();
  // Disarms a reboot timer still in the list: when it fires, RebootNowLocked finds None and
  // returns.
  mReboot = RebootKind::None;
  mTransfer = Transfer{};
  mIrc = IrcRun{};
  mPendingNotes.push_back(false);
  mCv.notify_all();
}

void VirtualProcessor::PlugLocked(bool upgradeMode) {
  if (mPlugged) return;
  mPlugged = true;
  mUpgradeMode = upgradeMode;
  mPendingNotes.push_back(true);
  mCv.notify_all();
}

// With a grace of 0, Write reboots right after queueing the replies. Otherwise the reboot comes
// when Read empties the outbox or when the timer fires, whichever is first.
void VirtualProcessor::RequestRebootLocked(RebootKind kind, uint32_t graceMs) {
  mReboot = kind;
  mRebootAtOnce = graceMs == 0;
  if (graceMs > 0) ScheduleLocked(graceMs, TimerAction::RebootIfPending);
}

void VirtualProcessor::RebootNowLocked() {
  // Copied first because UnplugLocked resets mReboot, and the kind is still needed to choose how
  // to plug in again.
  const RebootKind kind = mReboot;
  if (kind == RebootKind::None) return;
  mRebootAtOnce = false;
  // The new versions appear only here, so until the reboot the unit goes on reporting the old
  // ones. The flash version changes for a Dsp image alone.
  if (mUpdateVerified) {
    mConfig.mainVersion = mConfig.mainVersionAfterUpdate;
    mConfig.slaveVersion = mConfig.slaveVersionAfterUpdate;
    if (mVerifiedTarget == UpgradeTarget::Dsp) mConfig.flashVersion = mConfig.flashVersionAfterUpdate;
    mUpdateVerified = false;
  }
  UnplugLocked();
  if (kind == RebootKind::IntoUpgrade) {
    ScheduleLocked(mConfig.upgradeRestartMs, TimerAction::PlugUpgrade);
  } else {
    ScheduleLocked(mConfig.rebootMs, TimerAction::PlugNormal);
  }
}

void VirtualProcessor::ScheduleLocked(uint32_t delayMs, TimerAction action) {
  mTimers.push_back({Clock::now() + platform::Clock::Process().ToReal(delayMs), action});
  // Wakes TimerLoop to look for the earliest entry again, as the new one may be due before the one
  // it sleeps on.
  mTimerCv.notify_all();
}

// Carries out one due action per pass, the earliest first, and holds the lock except while waiting
// or notifying. Actions still in the list when mStopping is set are dropped.
void VirtualProcessor::TimerLoop() {
  std::unique_lock lk(mMutex);
  while (!mStopping) {
    if (mTimers.empty()) {
      mTimerCv.wait(lk);
      continue;
    }
    auto it =
        std::min_element(mTimers.begin(), mTimers.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    if (Clock::now() < it->at) {
      const Clock::time_point at = it->at;  // the list may grow while we wait
      mTimerCv.wait_until(lk, at);
      continue;
    }
    const TimerAction action = it->action;
    mTimers.erase(it);
    switch (action) {
      case TimerAction::Unplug:
        UnplugLocked();
        break;
      case TimerAction::PlugNormal:
        PlugLocked(false);
        break;
      case TimerAction::PlugUpgrade:
        PlugLocked(true);
        break;
      case TimerAction::RebootIfPending:
        RebootNowLocked();
        break;
    }
    if (!mPendingNotes.empty()) {
      // NotifyQueued takes mMutex itself and the callbacks may call back in, so holding the lock
      // here would deadlock.
      lk.unlock();
      NotifyQueued();
      lk.lock();
    }
  }
}

void VirtualProcessor::NotifyQueued() {
  // Taken before the notes are collected. Otherwise one thread could pick up an unplug, another a
  // later plug, and the plug be delivered first. It is recursive so that a callback may call Plug
  // or Unplug.
  std::lock_guard deliver(mDeliverMutex);
  std::vector<bool> notes;
  {
    std::lock_guard lk(mMutex);
    notes.swap(mPendingNotes);
  }
  if (notes.empty()) return;
  std::vector<PlugCallback> subs;
  {
    std::lock_guard lk(mSubsMutex);
    for (const auto& s : mSubscribers) subs.push_back(s.second);
  }
  for (bool plugged : notes) {
    for (const auto& cb : subs) cb(plugged);
  }
}

// ---- replies and their faults ----

void VirtualProcessor::QueueRepliesLocked(std::vector<Frame>& frames) {
  const auto readyAt = Clock::now() + platform::Clock::Process().ToReal(mConfig.latencyMs);
  for (Frame& f : frames) {
    if (mDropReplies > 0) {
      --mDropReplies;
      continue;
    }
    if (mCorruptReplies > 0) {
      --mCorruptReplies;
      // The last byte is the checksum; the cast lets 0xFF wrap to 0.
      f.back() = static_cast<uint8_t>(f.back() + 1);
    }
    std::vector<uint8_t> bytes;
    if (mGarbageReplies > 0) {
      --mGarbageReplies;
      bytes.assign(kGarbage.begin(), kGarbage.end());
    }
    bytes.insert(bytes.end(), f.begin(), f.end());
    if (mSplitReplies > 0 && bytes.size() >= 2) {
      --mSplitReplies;
      // As a device sends a frame that starts near the end of one input report: the first
      // report is filled up to its last byte, the frame's first half at its end, and the rest
      // comes in the next report. Filler before a frame is skipped by any assembler.
      const size_t firstPart = bytes.size() / 2;
      // For 9 bytes firstPart is 4: four bytes end the first report and five begin the next. The
      // empty braces zero both reports, which gives the filler.
      Pending head{readyAt, {}};
      std::copy_n(bytes.begin(), firstPart, head.bytes.end() - static_cast<std::ptrdiff_t>(firstPart));
      mOutbox.push_back(head);
      Pending tail{readyAt, {}};
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(firstPart), bytes.end(), tail.bytes.begin());
      mOutbox.push_back(tail);
      continue;
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
      // A frame longer than one report runs over several, and the last is padded with zeros.
      const size_t take = std::min(device::kInputReportSize, bytes.size() - pos);
      Pending p{readyAt, {}};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), take, p.bytes.begin());
      mOutbox.push_back(p);
      pos += take;
    }
  }
  mCv.notify_all();
}

// ---- knobs ----

SimConfig VirtualProcessor::Config() const {
  std::lock_guard lk(mMutex);
  return mConfig;
}

void VirtualProcessor::SetConfig(const SimConfig& config) {
  std::lock_guard lk(mMutex);
  mConfig = config;
}

// Replies already in the outbox keep the ready time they were given.
void VirtualProcessor::SetLatencyMs(uint32_t ms) {
  std::lock_guard lk(mMutex);
  mConfig.latencyMs = ms;
}

void VirtualProcessor::SetModel(uint8_t model) {
  std::lock_guard lk(mMutex);
  mConfig.model = model;
}

void VirtualProcessor::SetVersion(uint8_t mainVersion, uint8_t slaveVersion) {
  std::lock_guard lk(mMutex);
  mConfig.mainVersion = mainVersion;
  mConfig.slaveVersion = slaveVersion;
}

void VirtualProcessor::SetHandshakeStatus(uint8_t status) {
  std::lock_guard lk(mMutex);
  mConfig.handshakeStatus = status;
}

// Sets the count rather than adding to it: a call with 3 and then one with 1 drops one reply. A
// negative n clears the fault; the other counted reply faults work alike.
void VirtualProcessor::DropNextReplies(int n) {
  std::lock_guard lk(mMutex);
  mDropReplies = std::max(0, n);
}

void VirtualProcessor::CorruptNextReplies(int n) {
  std::lock_guard lk(mMutex);
  mCorruptReplies = std::max(0, n);
}

void VirtualProcessor::SplitNextReplies(int n) {
  std::lock_guard lk(mMutex);
  mSplitReplies = std::max(0, n);
}

void VirtualProcessor::GarbageBeforeNextReplies(int n) {
  std::lock_guard lk(mMutex);
  mGarbageReplies = std::max(0, n);
}

void VirtualProcessor::NotReadyOnNextStarts(int n) {
  std::lock_guard lk(mMutex);
  mNotReadyStarts = std::max(0, n);
}

void VirtualProcessor::NotReadyOnBlock(int k) {
  std::lock_guard lk(mMutex);
  mNotReadyBlock = k;
}

void VirtualProcessor::RefuseNextSets(uint8_t group, uint8_t sub, int n, uint8_t code) {
  std::lock_guard lk(mMutex);
  mRefusal = {group, sub, code, std::max(0, n)};
}

void VirtualProcessor::UnplugAfterExchanges(int k, int replugMs) {
  std::lock_guard lk(mMutex);
  // Zero or a negative k disarms the countdown, since Write acts only on a positive one.
  mUnplugCountdown = std::max(0, k);
  mReplugMs = replugMs;
}

void VirtualProcessor::FailCalibration(int failCode) {
  std::lock_guard lk(mMutex);
  // Codes are held to one byte and every negative value becomes -1, so 300 turns into 255 and -7
  // into -1.
  mIrcFailCode = failCode < 0 ? -1 : std::min(failCode, 255);
}

// ---- inspection ----

ProcessorState VirtualProcessor::State() const {
  std::lock_guard lk(mMutex);
  return mState;
}

void VirtualProcessor::SetState(const ProcessorState& state) {
  std::lock_guard lk(mMutex);
  mState = state;
}

bool VirtualProcessor::RebootPending() const {
  std::lock_guard lk(mMutex);
  // A reboot timer acts only while a reboot is requested.
  return mReboot != RebootKind::None;
}

bool VirtualProcessor::WaitForBlockedRead(std::chrono::milliseconds limit) {
  std::unique_lock lk(mMutex);
  return mCv.wait_for(lk, limit, [this] { return mBlockedReads > 0; });
}

uint64_t VirtualProcessor::ExchangeCount() const {
  std::lock_guard lk(mMutex);
  return mExchanges;
}

bool VirtualProcessor::InUpgradeMode() const {
  std::lock_guard lk(mMutex);
  return mUpgradeMode;
}

std::pair<uint8_t, uint8_t> VirtualProcessor::Version() const {
  std::lock_guard lk(mMutex);
  return {mConfig.mainVersion, mConfig.slaveVersion};
}

std::vector<uint8_t> VirtualProcessor::LastImage() const {
  std::lock_guard lk(mMutex);
  return mLastImage;
}

}  // namespace sim
