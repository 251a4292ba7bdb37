#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/DspDevice.h"
#include "tuning/TuningProfile.h"

// The connection to the processor as the user knows it: not connected, connecting (the link is
// open and the read-out runs) or connected; what a processor arriving or going away means; a
// restart the tool asked for; the edits made while no processor was there; the forced update
// asked once per read-out.
//
// It owns that state and opens and closes the link; the controller shows the outcome (the connect
// button, the messages, the loading window) and runs the read-out on its one worker. Needs no
// window: a test drives it over the virtual processor.
class DeviceConnection {
 public:
  enum class State { kNotConnected, kConnecting, kConnected };

  explicit DeviceConnection(device::DspDevice& link) : mLink(link) {}

  State Get() const { return mState; }
  bool Connected() const { return mState == State::kConnected; }
  // How many connection attempts have ended (connected, failed, refused or closed) since the start.
  int AttemptsEnded() const { return mAttemptsEnded; }
  void AttemptEnded() { ++mAttemptsEnded; }

  // --- opening and closing ---
  enum class Open { kOpened, kDenied, kFailed };
  // Opens the link. kDenied: a processor is there but this user may not open it (deniedNode
  // names it); nothing the user plugs changes that. A failed attempt has ended.
  Open OpenLink(std::string* deniedNode = nullptr);
  // The link is open on a processor that went away (it restarted after an update): that is no
  // connection to toggle off.
  bool StaleLink() const { return mLink.IsDeviceOpen() && !mLink.IsDeviceReachable(); }
  // The link opened: the read-out runs.
  void Connecting() { mState = State::kConnecting; }
  // The read-out ended on a processor the tool works with: edits made offline are settled.
  void ConnectedNow();
  // The link was closed (by the user, a removal or a failed read-out); the attempt has ended.
  // From here on, edits are the tool's alone until a processor takes them: live is what the
  // processor (or the start) left, unless a base is kept already from before.
  void Closed(const tuning::TuningProfile& live);
  // The tool starts offline on live.
  void StartOffline(const tuning::TuningProfile& live);

  // --- hot-plug ---
  enum class Arrival { kConnect, kKeep, kUpdateOwnsDevice };
  // A HID device arrived. Another processor, or another interface of this one, arriving while
  // the tool works with a processor changes nothing (kKeep). An update owns the device
  // (kUpdateOwnsDevice). Otherwise the tool connects, and a restart it waited for is over.
  Arrival Arrived(bool updateOwnsDevice);
  // Whether a processor was there for the user before a removal: a link open or being opened.
  bool WasThere() const { return mLink.IsDeviceOpen() || mState != State::kNotConnected; }
  enum class Removal { kSayNothing, kRestarting, kDisconnected, kWholeSaveLost };
  // What the user is told when the processor went away. wasThere: WasThere() before the link was
  // closed; forceUpdating: a forced update runs (its window says what happens); wholeSaveCut: a
  // whole-device save was under way and wrote nothing.
  Removal Removed(bool wasThere, bool forceUpdating, bool wholeSaveCut) const;

  // --- a restart the tool asked for (factory default, update) ---
  // Returns the serial of this wait.
  uint64_t ExpectRestart();
  bool RestartExpected() const { return mRestartExpected; }
  // The restart could not have started (the command was not answered).
  void RestartNotExpected() { mRestartExpected = false; }
  // The wait of serial ran out: true when it is still the wait under way and the processor has
  // not come back (the user is told then); the expectation ends either way.
  bool RestartWaitRanOut(uint64_t serial);

  // --- edits made while no processor was connected ---
  // Settings changed since the processor (or the start) left them, not sent to any; what only
  // describes the processor or the view (model, versions, current channel, shown curves, link
  // partners) is no edit.
  bool HasOfflineEdits(const tuning::TuningProfile& live) const;
  // The user chose to send them once the processor has been read.
  void KeepForSending(const tuning::TuningProfile& live) { mPendingPush = live; }
  void DropPending() { mPendingPush.reset(); }
  std::optional<tuning::TuningProfile> TakePending();

  // --- the forced update ---
  void ReadOutStarted() { ++mReadOutCount; }
  // Whether the forced update may be asked about now: once per read-out (the read-out and the
  // connected state may both ask). Counts the question.
  bool TakeForceUpdateQuestion();
  int ForceUpdatesAsked() const { return mForceUpdatesAsked; }

 private:
  device::DspDevice& mLink;
  State mState = State::kNotConnected;
  int mAttemptsEnded = 0;
  int mReadOutCount = 0;
  int mForceHandledReadOut = -1;
  int mForceUpdatesAsked = 0;
  bool mRestartExpected = false;
  uint64_t mRestartSerial = 0;
  std::optional<tuning::TuningProfile> mOfflineBase;
  std::optional<tuning::TuningProfile> mPendingPush;
};
