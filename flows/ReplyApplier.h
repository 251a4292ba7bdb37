#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/Dialogs.h"
#include "platform/MessagePost.h"
#include "tuning/SceneSet.h"

namespace device {
class DspDevice;
struct FilterReply;
struct EqBandReply;
struct DelayReply;
struct TrimReply;
struct ChannelValueReply;
struct PhaseReply;
struct MixReply;
struct LinkReply;
struct LockReply;
struct InputMixTrimReply;
struct InputNoiseReply;
struct QFactModeReply;
}  // namespace device

namespace tuning {

// The only processor model the tool works with.
inline constexpr int kSupportedModel = 53;

// Writes the processor's replies into the model: the live profile or the stored scene a record
// names. It is the only writer of device values into the model and must run on the one thread
// that owns the model (the UI thread in the desktop tool, the receiver in headless use).
//
// Everything in a reply is outside input: scene, channel, band, source and input numbers are
// checked before they select anything, and a reply naming nothing the model holds changes
// nothing.
class ReplyApplier {
 public:
  // Called after a reply changed the live profile, so a screen can show it: the message id, its
  // reply code and the channel the reply was about (-1 when it was not about one channel).
  using LiveObserver = std::function<void(uint32_t id, uintptr_t code, int ch)>;

  // link: where the unlink that follows a lock reply is queued (may be null); dialogs: for the
  // model-mismatch message (may be null); owner: parent of that message.
  ReplyApplier(SceneSet& set, device::DspDevice* link, platform::Dialogs* dialogs, platform::WindowHandle owner = 0);

  // Applies one posted message. Returns false for messages that are not replies to the model.
  bool Apply(const platform::Message& msg);

  // The entries by message kind (the message's wParam is the reply code).
  void ReadDspValueCallback(uintptr_t code, const platform::Message& msg);
  void ReadKtvValueCallback(uintptr_t code, intptr_t value);
  void ReadMcuValueCallback(uintptr_t code, const platform::Message& msg);
  void ReadSenceValueCallback(uintptr_t code, const platform::Message& msg);

  void SetLiveObserver(LiveObserver observer) { mObserver = std::move(observer); }
  void SetOwner(platform::WindowHandle owner) { mOwner = owner; }

  // What the processor reported that has no place in a profile.
  const std::array<int, 4>& FlashVersion() const { return mFlashVersion; }
  bool HasFlashVersion() const { return mHasFlashVersion; }
  int SceneValidMask() const { return mSceneValid; }
  // The model number of the last handshake, whatever it was (the live profile keeps it only
  // while connected to a processor of the supported model).
  int ReportedModel() const { return mReportedModel; }

 private:
  void LiveChanged(uint32_t id, uintptr_t code, int ch);
  void ApplyLink(TuningProfile& p, int scene, int link);
  void ApplyLock(TuningProfile& p, int scene, int lock);

  // The appliers of the DSP group's rows (device/DspReplyTable.h); NotApplied marks the rows
  // the model has no place for.
  void NotApplied(uintptr_t, const platform::Message&) {}
  template <typename Record, auto Apply>
  static void ApplyRow(ReplyApplier& self, uintptr_t code, const platform::Message& msg);
  // The copy a record's scene selects, with its channel checked; null when either names nothing.
  TuningProfile* ChannelTarget(int scene, int ch);
  // Tells the observer when the live profile changed.
  void Done(int scene, uintptr_t code, int ch);
  void ApplySource(uintptr_t code, int32_t value);
  void ApplyMainVolume(uintptr_t code, int32_t value);
  void ApplyMainMute(uintptr_t code, int32_t value);
  void ApplyInputThreshold(uintptr_t code, int32_t value);
  void ApplyFilter(uintptr_t code, const device::FilterReply& r);
  void ApplyEqBand(uintptr_t code, const device::EqBandReply& r);
  void ApplyDelay(uintptr_t code, const device::DelayReply& r);
  void ApplyTrim(uintptr_t code, const device::TrimReply& r);
  void ApplyChannelMute(uintptr_t code, const device::ChannelValueReply& r);
  void ApplyPhase(uintptr_t code, const device::PhaseReply& r);
  void ApplyMix(uintptr_t code, const device::MixReply& r);
  void ApplyChannelType(uintptr_t code, const device::ChannelValueReply& r);
  void ApplyLinkReply(uintptr_t code, const device::LinkReply& r);
  void ApplyLockReply(uintptr_t code, const device::LockReply& r);
  void ApplyEqBypass(uintptr_t code, const device::ChannelValueReply& r);
  void ApplyInputMixTrim(uintptr_t code, const device::InputMixTrimReply& r);
  void LogInputNoise(uintptr_t code, const device::InputNoiseReply& r);
  void LogQFactModes(uintptr_t code, const device::QFactModeReply& r);

  SceneSet& mSet;
  device::DspDevice* mLink;
  platform::Dialogs* mDialogs;
  platform::WindowHandle mOwner;
  LiveObserver mObserver;
  std::array<int, 4> mFlashVersion{};
  bool mHasFlashVersion = false;
  int mSceneValid = 0;
  int mReportedModel = -1;
};

// The processor's scene name bytes (CP936, up to 16, zero-padded or not) as a model entry: at
// most 8 UTF-16 units, never half a surrogate pair.
SceneName SceneNameFromDevice(const char* bytes, size_t len);
// A model entry as the 16 zero-filled bytes the processor stores: whole characters only.
std::array<uint8_t, 16> SceneNameToDevice(const SceneName& name);

}  // namespace tuning
