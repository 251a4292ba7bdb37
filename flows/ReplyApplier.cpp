/*
 * Writes the processor's posted replies into the scene set and tells an observer what changed.
 * Apply picks a group handler by message id, and that handler picks the reply by the code in
 * wParam; DSP replies go through a table that ties each code to its record type and handler. A DSP
 * record that carries a scene number is written to that scene's profile, and the observer hears of
 * it only when the scene is the live one. Replies with a channel, source or scene index out of
 * range are dropped. The two scene name functions convert between the processor's 16 bytes and the
 * model's text.
 */
#include "flows/ReplyApplier.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

#include "device/DspDevice.h"
#include "device/DspReplyTable.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"

namespace tuning {

namespace {

// Keeps the pairs for backups, which send them back as they came; a slot naming an output the
// processor does not have is kept as empty.
void StoreLinkPairs(TuningProfile& p, int link, const uint8_t (&pairs)[device::LinkReply::kPairBytes]) {
  // Runs over the model's slots, not the record's bytes, so slots the record does not reach are
  // set to empty. Each byte holds two output numbers: 0x23 names outputs 2 and 3. With link other
  // than 1 every slot is emptied.
  for (int i = 0; i < kLinkPairSlots; ++i) {
    const uint8_t b = i < device::LinkReply::kPairBytes ? pairs[i] : kNoLinkPair;
    const bool valid = link == 1 && (b >> 4) < kChannelCount && (b & 0x0F) < kChannelCount;
    p.linkPairs[i] = valid ? b : kNoLinkPair;
  }
}

template <typename T>
const T* Rec(const platform::Message& msg) {
  return msg.RecordAs<T>();
}

}  // namespace

SceneName SceneNameFromDevice(const char* bytes, size_t len) {
  std::u16string text = platform::Cp936ToUtf16(std::string_view(bytes, std::min<size_t>(len, 16)));
  if (text.size() > static_cast<size_t>(kSceneNameUnits)) {
    text.resize(kSceneNameUnits);
    // A pair cut in the middle would leave a lone high surrogate that nothing can show.
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  SceneName name{};
  SetSceneName(name, text);
  return name;
}

std::array<uint8_t, 16> SceneNameToDevice(const SceneName& name) {
  // The 16 must match the size of out, because the copy below has no bound of its own. A shorter
  // name is padded with zeros: 4 bytes leave 12.
  const std::string bytes = platform::Utf16ToCp936(SceneNameText(name), 16);
  std::array<uint8_t, 16> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// link and dialogs may be null: without a link no command is sent and no handshake counts as good,
// and without dialogs no message is shown.
ReplyApplier::ReplyApplier(SceneSet& set, device::DspDevice* link, platform::Dialogs* dialogs,
                           platform::WindowHandle owner)
    : mSet(set), mLink(link), mDialogs(dialogs), mOwner(owner) {}

// The answer depends on the group alone: a reply with an unknown code or without a usable record
// still gives true and is dropped.
bool ReplyApplier::Apply(const platform::Message& msg) {
  switch (msg.id) {
    case device::WM_DSP_VALUE:
      ReadDspValueCallback(msg.wParam, msg);
      return true;
    case device::WM_KTV_VALUE:
      ReadKtvValueCallback(msg.wParam, msg.lParam);
      return true;
    case device::WM_MCU_VALUE:
      ReadMcuValueCallback(msg.wParam, msg);
      return true;
    case device::WM_SCENE_VALUE:
      ReadSenceValueCallback(msg.wParam, msg);
      return true;
    default:
      return false;
  }
}

// ch is -1 when the change belongs to no single channel. The observer is optional.
void ReplyApplier::LiveChanged(uint32_t id, uintptr_t code, int ch) {
  if (mObserver) mObserver(id, code, ch);
}

// --- the DSP group, by the table of device/DspReplyTable.h ---

template <typename Record, auto Apply>
void ReplyApplier::ApplyRow(ReplyApplier& self, uintptr_t code, const platform::Message& msg) {
  // Compares types, not functions: any handler that shares NotApplied's signature would be skipped
  // too. The branches not taken are discarded at compile time, so a NotPosted row needs no handler
  // that could be called with its record.
  if constexpr (std::is_same_v<decltype(Apply), decltype(&ReplyApplier::NotApplied)> ||
                std::is_same_v<Record, device::NotPosted>) {
    return;
  } else if constexpr (std::is_same_v<Record, device::PostedValue>) {
    (self.*Apply)(code, static_cast<int32_t>(msg.lParam));
  } else {
    if (const auto* r = Rec<Record>(msg)) (self.*Apply)(code, *r);
  }
}

void ReplyApplier::ReadDspValueCallback(uintptr_t code, const platform::Message& msg) {
  DebugLog(L"ReadDspValueCallback 0x%02x\n", static_cast<unsigned>(code));
  using namespace device;
  struct Row {
    uintptr_t sub;
    void (*apply)(ReplyApplier&, uintptr_t, const platform::Message&);
  };
// The table is built at compile time: each entry ties a sub code to the ApplyRow made for its
// record and handler. The parse column is ignored here.
#define TAVRIN_APPLIER_ROW(sub, record, parse, apply) {sub, &ApplyRow<record, &ReplyApplier::apply>},
  static constexpr Row kRows[] = {TAVRIN_DSP_REPLIES(TAVRIN_APPLIER_ROW)};
#undef TAVRIN_APPLIER_ROW
  for (const Row& row : kRows) {
    if (row.sub != code) continue;
    row.apply(*this, code, msg);
    return;
  }
}

// Null means a bad channel or a scene without a profile. Handlers index channels with r.ch only
// after this check.
TuningProfile* ReplyApplier::ChannelTarget(int scene, int ch) {
  if (!IsValidChannel(ch)) return nullptr;
  return mSet.ProfileOfScene(scene);
}

// The observer hears about the live scene only; replies for other scenes fill their profiles
// silently.
void ReplyApplier::Done(int scene, uintptr_t code, int ch) {
  if (scene == kLiveScene) LiveChanged(device::WM_DSP_VALUE, code, ch);
}

// Like the other posted values below, the source carries no scene number and always belongs to the
// live profile.
void ReplyApplier::ApplySource(uintptr_t code, int32_t value) {
  mSet.live.source = SourceOfDeviceCode(value);
  Done(kLiveScene, code, -1);
}

void ReplyApplier::ApplyMainVolume(uintptr_t code, int32_t value) {
  mSet.live.mainVolume = value;
  Done(kLiveScene, code, -1);
}

void ReplyApplier::ApplyMainMute(uintptr_t code, int32_t value) {
  mSet.live.mainVolumeMute = value;
  Done(kLiveScene, code, -1);
}

void ReplyApplier::ApplyInputThreshold(uintptr_t code, int32_t value) {
  mSet.live.inputThreshold = value;
  Done(kLiveScene, code, -1);
}

void ReplyApplier::ApplyFilter(uintptr_t code, const device::FilterReply& r) {
  TuningProfile* p = ChannelTarget(r.scene, r.ch);
  if (p == nullptr) return;
  Crossover& x = p->channels[r.ch].crossover;
  x.hp.SetFs(r.hp_freq);
  x.hp.SetSlope(r.hp_slope);
  x.hp.SetType(r.hp_type);
  x.lp.SetFs(r.lp_freq);
  x.lp.SetSlope(r.lp_slope);
  x.lp.SetType(r.lp_type);
  Done(r.scene, code, r.ch);
}

void ReplyApplier::ApplyEqBand(uintptr_t code, const device::EqBandReply& r) {
  TuningProfile* p = ChannelTarget(r.scene, r.ch);
  if (p == nullptr || r.band < 0) return;
  std::span<EqBand> bands = BandsOf(*p, r.ch);
  if (static_cast<size_t>(r.band) >= bands.size()) return;
  EqBand& b = bands[r.band];
  b.freq = r.freq;
  b.eqFactor = r.Q;
  b.eqGain = r.Gain;
  // A band the processor reports for the live scene counts as in use; for other scenes enable
  // keeps its value.
  if (r.scene == kLiveScene) b.enable = 1;
  Done(r.scene, code, r.ch);
}

void ReplyApplier::ApplyDelay(uintptr_t code, const device::DelayReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    p->channels[r.ch].delay = r.delay;
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyTrim(uintptr_t code, const device::TrimReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    p->channels[r.ch].gain = r.trim;
    if (r.scene == kLiveScene) DebugLog(L"set channel %d volume to %.1fdB\n", r.ch, r.trim);
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyChannelMute(uintptr_t code, const device::ChannelValueReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    p->channels[r.ch].mute = r.value;
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyPhase(uintptr_t code, const device::PhaseReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    p->channels[r.ch].phase = r.phase;
    if (r.scene == kLiveScene) DebugLog(L"channel %d phase seleted %d\n", r.ch, r.phase);
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyMix(uintptr_t code, const device::MixReply& r) {
  TuningProfile* p = ChannelTarget(r.scene, r.ch);
  if (p == nullptr || !IsValidSource(r.source)) return;
  // The value is a bit mask of inputs: 5 routes inputs 0 and 2 to this output.
  p->inputs[r.source][r.ch] = r.mix;
  if (r.scene == kLiveScene && r.source == mSet.live.source)
    DebugLog(L"set mix source = %d, ch = %d, mix_in = 0x%x\n", r.source, r.ch, r.mix);
  Done(r.scene, code, r.ch);
}

void ReplyApplier::ApplyChannelType(uintptr_t code, const device::ChannelValueReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    // A code outside the table is no speaker at all.
    p->outputs[r.ch] = IsValidType(r.value) ? r.value : 0;
    if (r.scene == kLiveScene) DebugLog(L"DSP_CH_TYPE ch(%d), type(%d)\n", r.ch, r.value);
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyLinkReply(uintptr_t, const device::LinkReply& r) {
  if (TuningProfile* p = mSet.ProfileOfScene(r.scene)) {
    // The pairs go in first: ApplyLink works on the same profile and may notify the observer,
    // which must find them there.
    StoreLinkPairs(*p, r.link, r.pairs);
    ApplyLink(*p, r.scene, r.link);
  }
}

void ReplyApplier::ApplyLockReply(uintptr_t, const device::LockReply& r) {
  if (TuningProfile* p = mSet.ProfileOfScene(r.scene)) ApplyLock(*p, r.scene, r.lock);
}

void ReplyApplier::ApplyEqBypass(uintptr_t code, const device::ChannelValueReply& r) {
  if (TuningProfile* p = ChannelTarget(r.scene, r.ch)) {
    p->channels[r.ch].bypass = static_cast<uint8_t>(r.value);
    Done(r.scene, code, r.ch);
  }
}

void ReplyApplier::ApplyInputMixTrim(uintptr_t code, const device::InputMixTrimReply& r) {
  DebugLog(L"DSP_INPUT_MIX_CH_TRIM source %d, in_ch %d out_ch_x %d, out_ch_y %d\n", r.source, r.in_ch, r.out_ch_x,
           r.out_ch_y);
  TuningProfile* p = mSet.ProfileOfScene(r.scene);
  if (p == nullptr || !IsValidSource(r.source) || r.in_ch < 0 || r.in_ch >= kMixInputCount) return;
  // trim[0] belongs to out_ch_x: a reply for outputs 2 to 5 fills them from trim[0] to trim[3].
  // With out_ch_x = -1 the loop starts at output 0 and reads trim[1]. Outputs from kChannelCount
  // up are left out.
  for (int o = std::max(r.out_ch_x, 0); o <= r.out_ch_y && o < kChannelCount; ++o) {
    // Wide: out_ch_x is outside input and may lie so far below 0 that the distance overflows.
    const int64_t entry = static_cast<int64_t>(o) - r.out_ch_x;
    if (entry >= device::InputMixTrimReply::kOutputs) break;
    int32_t trim = r.trim[entry];
    // A routed input mixed at nothing would be silent while shown as routed.
    if (trim < 1 && (p->inputs[r.source][o] & (1 << r.in_ch)) != 0) trim = 100;
    // The routing is the one the model holds at this moment: a trim of 0 becomes 100 if the
    // input's bit is set and stays 0 otherwise.
    p->inputMixTrim[r.source][r.in_ch][o] = trim;
  }
  Done(r.scene, code, -1);
}

// For the log only. Unlike the trims above, noise is indexed by the channel itself, not by its
// distance from ch_x.
void ReplyApplier::LogInputNoise(uintptr_t, const device::InputNoiseReply& r) {
  for (int i = std::max(r.ch_x, 0); i <= r.ch_y && i < device::InputNoiseReply::kChannels; ++i)
    DebugLog(L"in_ch(%d): noise = %fdB\n", i, static_cast<double>(r.noise[i]));
}

void ReplyApplier::LogQFactModes(uintptr_t code, const device::QFactModeReply& r) {
  for (int i = r.ch_x; i <= r.ch_y && i < device::QFactModeReply::kChannels; ++i)
    DebugLog(code == device::DSP_HPF_Q_FACT_MODE ? L"ch(%d): hpf_q_fact->mode = %d\n"
                                                 : L"ch(%d): lpf_q_fact->mode = %d\n",
             i, r.q_fact_mode[i]);
}

// Any link value but 1 means off. For a scene other than the live one only the flag is kept; lock
// and linked outputs stay as they are.
void ReplyApplier::ApplyLink(TuningProfile& p, int scene, int link) {
  if (scene != kLiveScene) {
    p.linkMode = link == 1 ? 1 : 0;
    return;
  }
  if (link == 1) {
    // Linked outputs must not change their speaker types under the link.
    p.linkMode = 1;
    p.lockMode = 1;
    ComputeLinkOutputs(p);
  } else {
    p.linkMode = 0;
    p.linkOutputs.fill(-1);
  }
  // This one notification covers the lock as well, so an observer of DSP_CH_LINK has to read
  // lockMode again.
  LiveChanged(device::WM_DSP_VALUE, device::DSP_CH_LINK, -1);
}

void ReplyApplier::ApplyLock(TuningProfile& p, int scene, int lock) {
  if (scene != kLiveScene) {
    p.lockMode = lock == 1 ? 1 : 0;
    return;
  }
  p.lockMode = lock == 1 ? 1 : 0;
  if (p.lockMode == 0 && p.linkMode == 1) {
    // A link needs the lock: the processor has to unlink too.
    p.linkMode = 0;
    p.linkOutputs.fill(-1);
    if (mLink != nullptr) mLink->CH_Link_Ctrl(0, 0, {}, false);
  }
  // Also stands for a link dropped above; no separate DSP_CH_LINK is sent from here.
  LiveChanged(device::WM_DSP_VALUE, device::DSP_CH_LOCK, -1);
}

void ReplyApplier::ReadKtvValueCallback(uintptr_t code, intptr_t value) {
  DebugLog(L"ReadDspValueCallback 0x%02x\n", static_cast<unsigned>(code));
  // Codes start at 1 and index ktvValues directly, so entry 0 is not written here and the array
  // needs kKtvParameterCount + 1 entries.
  if (code < 1 || code > static_cast<uintptr_t>(kKtvParameterCount)) return;
  mSet.live.ktvValues[code] = static_cast<int32_t>(value);
  LiveChanged(device::WM_KTV_VALUE, code, -1);
}

void ReplyApplier::ReadMcuValueCallback(uintptr_t code, const platform::Message& msg) {
  DebugLog(L"ReadMcuValueCallback 0x%02x\n", static_cast<unsigned>(code));
  TuningProfile& live = mSet.live;
  switch (code) {
    case device::MCU_HANDSHAKE:
      if (const auto* r = Rec<device::HandshakeReply>(msg)) {
        live.model = r->model;
        live.mainVersion = r->mainVersion;
        live.slaveVersion = r->slaveVersion;
        mReportedModel = r->model;
        const bool ok = mLink != nullptr && mLink->IsHandshakeOk();
        DebugLog(L"UI MCU_HANDSHAKE model=%d, mainVersion=%d, slaveVersion=%d, mcu_is_normal_mode=%d\n", live.model,
                 live.mainVersion, live.slaveVersion, ok ? 1 : 0);
        // The model is stored even if unsupported. The message is shown only after a good
        // handshake, and the observer is told once ShowMsg has returned.
        if (live.model != kSupportedModel && ok && mDialogs != nullptr) {
          // Enough room: 19 characters, a space, at most 11 for the number and the terminator make
          // 32.
          char text[64];
          std::snprintf(text, sizeof text, "%s %d", "${device_not_match}", live.model);
          mDialogs->ShowMsg(mOwner, "${tips}", text, {"${confirm}", "", ""}, 1);
        }
        LiveChanged(device::WM_MCU_VALUE, code, -1);
      }
      return;
    case device::MCU_POWER_OFF_TIME:
      live.powerOffTime = static_cast<int32_t>(msg.lParam);
      LiveChanged(device::WM_MCU_VALUE, code, -1);
      return;
    case device::MCU_GET_DSPFLASH_VER:
      if (const auto* r = Rec<device::FlashVersionReply>(msg)) {
        std::copy(std::begin(r->version), std::end(r->version), mFlashVersion.begin());
        mHasFlashVersion = true;
      }
      return;
    default:
      return;
  }
}

void ReplyApplier::ReadSenceValueCallback(uintptr_t code, const platform::Message& msg) {
  DebugLog(L"ReadSenceValueCallback 0x%02x\n", static_cast<unsigned>(code));
  switch (code) {
    case device::FLASH_SCENE_NAME:
      if (const auto* r = Rec<device::SceneNameReply>(msg)) {
        // The index comes from the processor, so a name outside the scene list is dropped before
        // it can be written past the array.
        if (r->index < 0 || r->index >= kSceneCount) return;
        mSet.sceneName[r->index] = SceneNameFromDevice(r->name, device::SceneNameReply::kNameSize);
        // A name belongs to the whole set, so the observer is told whichever scene it names.
        LiveChanged(device::WM_SCENE_VALUE, code, -1);
      }
      return;
    case device::FLASH_SCENE_VALID:
      if (const auto* r = Rec<device::SceneValidReply>(msg)) {
        DebugLog(L"FLASH_SCENE_VALID 0x%02x\n", r->valid);
        mSceneValid = r->valid;
      }
      return;
    default:
      return;
  }
}

}  // namespace tuning
