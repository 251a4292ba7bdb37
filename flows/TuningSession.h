#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/Outcome.h"
#include "dspmath/ResponseMath.h"
#include "platform/Dialogs.h"
#include "platform/MessagePost.h"
#include "flows/ReplyApplier.h"
#include "flows/ReplyPump.h"
#include "profiles/ProfileFile.h"
#include "tuning/SceneSet.h"

namespace device {
class DspDevice;
}

namespace tuning {

// The oldest firmware the tool works with.
inline constexpr int kRequiredMainVersion = 15;
inline constexpr int kRequiredSlaveVersion = 2;

// Firmware older than 15.2 has to be updated before the tool can work with it.
bool IsFirmwareTooOld(int mainVersion, int slaveVersion);

// The response curves of the eight output channels.
using Curves = std::array<dspmath::Curve, kChannelCount>;
Curves ComputeCurvesOf(const TuningProfile& profile);

// WM_CONNECTED from the read-out carries the curves it computed, so that the receiver takes its
// own copy instead of reading memory the read-out thread writes.
struct CurvesRecord : platform::MessageRecord {
  Curves curves{};
};

// How a connection attempt ended.
enum class ConnectResult {
  kConnected,       // read out, queue enabled
  kFirmwareTooOld,  // read out and connected, but the firmware must be updated (forced update)
  kNoDevice,        // no processor could be opened
  kNoAnswer,        // no handshake reply; closed again
  kAbnormal,        // the processor reported itself out of order; closed again
  kWrongModel,      // another model; closed again
  kBusy,            // a firmware upgrade owns the device
};

// The device-facing half of the tuning controller, without any screen: the model of the
// processor (live settings, ten stored scenes, their names), the replies into it, and the
// connection, read-out, scene and profile sequences. The desktop tool's controller calls the
// same operations from its worker threads and adds the screen; the command-line tool calls them
// directly.
//
// Threads: the sequences send on the immediate path from the calling thread (a worker in the
// desktop tool) and read the model; replies are applied by whoever applies the ReplyApplier's
// messages (see ReplyPump). The sequences wait for replies through the pump, never by sleeping.
class TuningSession {
 public:
  TuningSession(device::DspDevice& link, platform::Dialogs* dialogs, platform::WindowHandle owner = 0);
  TuningSession(const TuningSession&) = delete;
  TuningSession& operator=(const TuningSession&) = delete;

  // Parent of the dialogs and receiver of WM_DEVICE_REBOOT.
  void SetOwner(platform::WindowHandle owner) {
    mOwner = owner;
    mApplier.SetOwner(owner);
  }
  // Must be set before the first sequence.
  void SetReplyPump(ReplyPump* pump) { mPump = pump; }
  // Sequences stop between two exchanges once *flag is true (Ctrl-C in the command-line tool).
  void SetCancelFlag(const std::atomic<bool>* flag) { mCancel = flag; }

  // Told the step of long sequences: what is being done, how many of how many.
  using Progress = std::function<void(const char* step, int done, int total)>;
  void SetProgress(Progress progress) { mProgress = std::move(progress); }

  SceneSet& Model() { return mSet; }
  const SceneSet& Model() const { return mSet; }
  ReplyApplier& Applier() { return mApplier; }
  const ReplyApplier& Applier() const { return mApplier; }
  device::DspDevice& Link() { return mLink; }

  // --- connection ---
  // Opens the processor if needed, reads it out (ReadOut) and checks model and version. Leaves
  // the device closed unless the result is kConnected or kFirmwareTooOld, and then enables the
  // command queue.
  ConnectResult Connect();
  // Tells the processor the PC leaves and closes it; the model keeps its values, model := -1.
  void Disconnect();
  // The device half of Disconnect, which any thread may call: false (nothing done) while an
  // upgrade owns the device.
  bool CloseLink();
  // Hot-plug. DevicePlugOut disconnects and says whether the user is to be told
  // ("${device_plugout}"): not while a forced update runs. DevicePlugin says whether a connection
  // attempt should follow. Both leave the device alone while an upgrade owns it.
  bool DevicePlugOut();
  bool DevicePlugin();
  void SetForceUpdating(bool on) { mForceUpdating = on; }
  bool ForceUpdating() const { return mForceUpdating; }

  // The read-out thread's work on an open device: the read-out, then the messages to the owner
  // (WM_HIDE_LOADING, WM_CONNECT_FAIL, WM_DISCONNECTED when nothing answered; WM_CONNECTED,
  // WM_HIDE_LOADING and, for old firmware, WM_FORCE_UPDATE otherwise). A processor that stops
  // answering three queries in a row ends it as a missing handshake reply would. Another model's
  // link is closed here; the model itself is left to the owner (Connect does it headless), as
  // this runs on a worker in the desktop tool.
  ConnectResult ReadOut();
  // The read-out: -1 when the handshake got no reply, 0 otherwise.
  int PC_UI_Status_Init();

  // --- outcomes ---
  // The operations a user starts (scene load, save and delete, pushes, the factory default)
  // end in one device::Outcome: answered (done and confirmed), refused (the processor said no,
  // with its acknowledgement code; nothing changed on it) or not answered (it said nothing, went
  // away, or the sequence was cancelled: what it holds now is not known).

  // --- stored scenes (k = 1..10; other numbers: false, or NotAnswered with nothing sent) ---
  // Reads stored scene k into scenes[k - 1].
  bool ReadSceneToModel(int k);
  // The processor copies scene k into its live settings, which are then read back: answered
  // only when the read-back was complete. A refused load reads nothing back.
  device::Outcome LoadScene(int k);
  // Stores the processor's live settings as scene k under name (cut to what fits 16 bytes).
  // Unless answered, the model keeps the scene's old name (as does the delete).
  device::Outcome SaveScene(int k, const SceneName& name);
  device::Outcome DeleteScene(int k);

  // --- pushes ---
  // Every command is sent and its acknowledgement waited for, even when an earlier one got none;
  // the push ends early only when it is cancelled (checked after every command), the device goes
  // away, or the processor leaves kGiveUpAfterSilent commands in a row unanswered. Answered when
  // every command was confirmed; otherwise MissedReplies() of CommandsSent() went unconfirmed,
  // and the outcome is the first refusal if the processor refused any, else NotAnswered.
  // One profile into the live settings.
  device::Outcome SetReadCurProfileToMCU(const TuningProfile& profile);
  // The ten scenes with their names, then the live profile.
  device::Outcome SetReadWholeProfileToMCU();

  // --- files ---
  // Reads a scene file into the live profile and pushes it: the push's outcome, NotAnswered
  // when the file could not be read (CommandsSent() is then 0).
  device::Outcome LoadSceneFileAndPush(const std::string& path);
  // Reads a whole-device file into the model and pushes it; as above.
  device::Outcome LoadWholeFileAndPush(const std::string& path);
  // Writes the live profile as a scene file; tells the user how it went.
  bool SaveSceneFile(const std::string& path);
  // Reads the ten scenes and the live settings from the processor and writes the whole-device
  // file. Nothing is written when the processor left a reply out: the user is then told
  // "${backup_incomplete}" (not that the file could not be written), and MissedReplies() and
  // MissedDuring() say how many and where.
  bool SaveWholeDevice(const std::string& path);

  // --- unit ---
  // Asks first; NotAnswered (nothing sent) when declined.
  device::Outcome ResetMcuFactoryDefault();

  // --- the same flows in two steps ---
  // The desktop tool runs each of the long flows above in two steps: a UI step on the UI thread
  // (reading the file, asking, naming: everything that shows a dialog or writes the model) and a
  // worker step on a worker thread (the exchanges), whose outcome the UI step then reports. The
  // worker steps show nothing and only read the model; the replies they ask for are written by
  // whoever applies them. The combined calls above are the two steps on one thread.
  // UI steps: false (and the user told) when the file could not be read.
  bool ReadSceneFileIntoLive(const std::string& path);
  bool ReadWholeFileIntoModel(const std::string& path);
  // Worker steps of the file loads: the push of the live profile, of the whole model, each with
  // the extra settings that the file read last carried (FileExtras) and only those.
  device::Outcome PushLive();
  device::Outcome PushWhole();
  // The extra keys of the file read last by ReadSceneFileIntoLive or ReadWholeFileIntoModel.
  const profiles::FoundExtras& FileExtras() const { return mFileExtras; }
  // Reads the live settings that the read-out leaves out (the mix levels of every source, the
  // input threshold, the power-off delay, the karaoke values) into the model; false when a reply
  // went missing (MissedReplies, MissingQueries say which).
  bool ReadLiveExtras();
  // Which extra settings the live model holds as the processor has them (read from it, or sent
  // to it from a file); a scene file is written with these and the tool's own ones only, so that
  // a value the tool never learnt is not passed off as the processor's.
  uint32_t LiveExtrasKnown() const { return mLiveKnown; }
  // Worker step of the whole-device save: the ten scenes and the live settings read into the model.
  struct WholeDeviceReadout {
    bool complete = false;  // every query answered, nothing cancelled
    int missed = 0;
    std::string firstMissing;  // where the first reply went missing
  };
  WholeDeviceReadout ReadWholeDevice();
  // UI step after it: writes the file only from a complete read-out and tells the user.
  bool WriteWholeDeviceFile(const std::string& path, const WholeDeviceReadout& readout);
  // The factory default: the question (UI), then the command (worker), which posts
  // WM_DEVICE_REBOOT to the owner, or WM_HIDE_LOADING when the processor refused.
  bool AskFactoryDefault();
  device::Outcome FactoryDefaultOnDevice();
  // Scene names are the UI's to write: NameScene (an empty name for a delete) comes before the
  // worker step, which sends the model's name.
  bool NameScene(int k, const SceneName& name);
  device::Outcome SaveSceneOnDevice(int k);
  device::Outcome DeleteSceneOnDevice(int k);

  // --- derived data ---
  // Recomputes every channel's response curve from the live profile.
  void ComputeCurves();
  const dspmath::Curve& CurveOf(int ch) const;
  const dspmath::Curve& FrequencyGrid() const { return dspmath::StandardFrequencyGrid(); }

  // Queries, or commands of a push, of the last sequence that got no reply (0 = everything
  // arrived).
  int MissedReplies() const { return mMissed; }
  // Commands the last push sent.
  int CommandsSent() const { return mCommands; }
  // Where the last whole-device save first went without a reply ("stored scene 3", "the live
  // settings"); empty when nothing was missing.
  const std::string& MissedDuring() const { return mMissedDuring; }
  // The queries of the last sequence whose reply did not arrive whole (lost or corrupted, also
  // when asked again), as "Get_CH_Type(0, 0, 0, 7)", in the order they were asked.
  const std::vector<std::string>& MissingQueries() const { return mMissing; }
  bool Cancelled() const { return mCancel != nullptr && mCancel->load(); }
  // The device went away during the last sequence.
  bool LinkLost() const;
  // The last sequence gave up because the processor left kGiveUpAfterSilent queries in a row
  // unanswered.
  bool StoppedAnswering() const { return mSilentInARow >= kGiveUpAfterSilent; }
  static constexpr int kGiveUpAfterSilent = 3;

  // The 1000 ms pause after ReadScene(k, 255) and the pause at the end of a whole-device push.
  static constexpr uint32_t kSceneSelectPauseMs = 1000;
  static constexpr uint32_t kWholePushSettleMs = 200;

 private:
  // Queries and commands of a sequence are counted alike: confirmed or missed, and heard (a
  // reply or a refusal) or silent; false when the sequence should stop (cancelled, link gone,
  // kGiveUpAfterSilent silent in a row).
  bool Tally(bool confirmed, bool heard);
  // A query, remembered by name and arguments when its reply did not arrive whole.
  bool Q(bool replied, const char* name, std::initializer_list<int> args);
  bool Stop() const { return Cancelled() || LinkLost(); }
  void WaitForReplies();
  void Post(uint32_t id);
  // A command of a push; a refusal is remembered for the outcome.
  bool C(device::Outcome outcome);
  void BeginCount();
  // The outcome of what was counted since BeginCount.
  device::Outcome CountedOutcome() const;
  // The outcome of a push, logged when something went unconfirmed.
  device::Outcome EndPush(const char* what);
  // The output settings of one profile into one scene of the processor, in the push order; false
  // once the push should stop.
  bool PushOutputs(const TuningProfile& p, uint8_t scene, bool withBypass);
  bool PushMixes(const TuningProfile& p, uint8_t scene, bool log);
  // Volume, mute, outputs and mixes into the live settings.
  bool PushLive(const TuningProfile& p, bool logMixes);
  bool ReadSceneQueries(uint8_t scene);
  // The extra settings, each only when named in extras, in the order the processor takes them:
  // the lock and link of a scene before its outputs (linking copies one side onto the other),
  // its mix levels after its routing, the unit's settings last.
  bool PushLinkExtras(const TuningProfile& p, uint8_t scene, uint32_t extras);
  bool PushMixLevels(const TuningProfile& p, uint8_t scene, uint32_t extras);
  bool PushUnitExtras(const TuningProfile& p, uint32_t extras);
  void Report(const char* step, int done, int total) {
    if (mProgress) mProgress(step, done, total);
  }

  device::DspDevice& mLink;
  platform::Dialogs* mDialogs;
  platform::WindowHandle mOwner;
  SceneSet mSet;
  ReplyApplier mApplier;
  ReplyPump* mPump = nullptr;
  const std::atomic<bool>* mCancel = nullptr;
  int mMissed = 0;
  std::vector<std::string> mMissing;
  int mSilentInARow = 0;
  int mCommands = 0;
  device::Outcome mFirstRefusal;
  std::string mMissedDuring;
  bool mForceUpdating = false;
  Progress mProgress;
  Curves mCurves{};
  profiles::FoundExtras mFileExtras;
  uint32_t mLiveKnown = 0;
};

}  // namespace tuning
