/*
 * Keeps the connection state and decides what an opening, arrival, removal or restart means,
 * returning a verdict for the caller to act on. Closing can record the live profile as a base;
 * offline edits are found by comparing against it, and reaching the connected state drops it. A
 * serial and a read-out count let a late timer or a repeated question be recognised.
 */
#include "ui/controller/DeviceConnection.h"

#include "platform/DebugLog.h"

namespace {

// The settings of a profile, without what only describes the processor or the view.
tuning::TuningProfile SettingsOf(const tuning::TuningProfile& p) {
  // The ignored fields get the same fixed values in both profiles compared, so a difference in
  // them never counts as an edit.
  tuning::TuningProfile s = p;
  s.model = -1;
  s.mainVersion = -1;
  s.slaveVersion = -1;
  s.currChannel = 0;
  s.showChEqualizer.fill(0);
  s.linkOutputs.fill(-1);
  return s;
}

}  // namespace

DeviceConnection::Open DeviceConnection::OpenLink(std::string* deniedNode) {
  mLink.OpenHIDDevice();
  if (mLink.IsDeviceOpen()) return Open::kOpened;
  ++mAttemptsEnded;
  mState = State::kNotConnected;
  const std::string denied = mLink.Transport().DeniedNode();
  if (deniedNode != nullptr) *deniedNode = denied;
  return denied.empty() ? Open::kFailed : Open::kDenied;
}

void DeviceConnection::ConnectedNow() {
  mState = State::kConnected;
  mOfflineBase.reset();
}

void DeviceConnection::Closed(const tuning::TuningProfile& live) {
  const bool wasConnected = mState == State::kConnected;
  mState = State::kNotConnected;
  // An attempt that ended before kConnected keeps the older base, so edits made before it still
  // count as unsent.
  if (wasConnected || !mOfflineBase) mOfflineBase = live;
  ++mAttemptsEnded;
}

void DeviceConnection::StartOffline(const tuning::TuningProfile& live) {
  mState = State::kNotConnected;
  mOfflineBase = live;
}

DeviceConnection::Arrival DeviceConnection::Arrived(bool updateOwnsDevice) {
  if (updateOwnsDevice) return Arrival::kUpdateOwnsDevice;
  if (mLink.IsDeviceOpen() && mLink.IsDeviceReachable()) return Arrival::kKeep;
  mRestartExpected = false;
  return Arrival::kConnect;
}

DeviceConnection::Removal DeviceConnection::Removed(bool wasThere, bool forceUpdating, bool wholeSaveCut) const {
  // A processor the user had disconnected already leaves nothing to say.
  if (!wasThere || forceUpdating) return Removal::kSayNothing;
  // A restart the tool asked for is no disconnection: its message stays until the processor is
  // back or the wait runs out.
  if (mRestartExpected) return Removal::kRestarting;
  return wholeSaveCut ? Removal::kWholeSaveLost : Removal::kDisconnected;
}

uint64_t DeviceConnection::ExpectRestart() {
  mRestartExpected = true;
  return ++mRestartSerial;
}

bool DeviceConnection::RestartWaitRanOut(uint64_t serial) {
  // A second ExpectRestart raises the serial from 1 to 2, so the timer of wait 1 changes nothing.
  if (serial != mRestartSerial || !mRestartExpected) return false;
  mRestartExpected = false;
  DebugLog(L"the processor did not come back after its restart\n");
  return !mLink.IsDeviceOpen();
}

bool DeviceConnection::HasOfflineEdits(const tuning::TuningProfile& live) const {
  return mState != State::kConnected && mOfflineBase && !(SettingsOf(live) == SettingsOf(*mOfflineBase));
}

std::optional<tuning::TuningProfile> DeviceConnection::TakePending() {
  std::optional<tuning::TuningProfile> p = std::move(mPendingPush);
  // A moved-from optional still holds a value; without the reset a second call would return a
  // leftover profile.
  mPendingPush.reset();
  return p;
}

bool DeviceConnection::TakeForceUpdateQuestion() {
  // With two requests in read-out 1, the first stores 1 and gets true, the second finds 1 and gets
  // false; ReadOutStarted opens the next chance.
  if (mForceHandledReadOut == mReadOutCount) return false;
  mForceHandledReadOut = mReadOutCount;
  ++mForceUpdatesAsked;
  return true;
}
