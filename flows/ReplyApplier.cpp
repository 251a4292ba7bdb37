#include "flows/ReplyApplier.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "tuning/CodeTables.h"
#include "tuning/ModelHelpers.h"

namespace tuning {

namespace {

// Reply codes of the DSP group that have no protocol constant of their own on this side.
constexpr uintptr_t kDspInputNoise = device::INPUT_NOISE;

template <typename T>
const T* Rec(const platform::Message& msg) {
  return msg.RecordAs<T>();
}

// Keeps the pairs for backups, which send them back as they came; a slot naming an output the
// processor does not have is kept as empty.
void StoreLinkPairs(TuningProfile& p, int link, const uint8_t (&pairs)[device::LinkReply::kPairBytes]) {
  for (int i = 0; i < kLinkPairSlots; ++i) {
    const uint8_t b = i < device::LinkReply::kPairBytes ? pairs[i] : kNoLinkPair;
    const bool valid = link == 1 && (b >> 4) < kChannelCount && (b & 0x0F) < kChannelCount;
    p.linkPairs[i] = valid ? b : kNoLinkPair;
  }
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
  const std::string bytes = platform::Utf16ToCp936(SceneNameText(name), 16);
  std::array<uint8_t, 16> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

ReplyApplier::ReplyApplier(SceneSet& set, device::DspDevice* link, platform::Dialogs* dialogs,
                           platform::WindowHandle owner)
    : mSet(set), mLink(link), mDialogs(dialogs), mOwner(owner) {}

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

void ReplyApplier::LiveChanged(uint32_t id, uintptr_t code, int ch) {
  if (mObserver) mObserver(id, code, ch);
}

void ReplyApplier::ReadDspValueCallback(uintptr_t code, const platform::Message& msg) {
  DebugLog(L"ReadDspValueCallback 0x%02x\n", static_cast<unsigned>(code));
  using namespace device;
  TuningProfile& live = mSet.live;
  const auto value = static_cast<int32_t>(msg.lParam);

  // The copy a record's scene selects, with its channel checked; null when either names nothing.
  auto target = [this](int scene, int ch) -> TuningProfile* {
    if (!IsValidChannel(ch)) return nullptr;
    return mSet.ProfileOfScene(scene);
  };
  auto done = [this](int scene, uintptr_t c, int ch) {
    if (scene == kLiveScene) LiveChanged(WM_DSP_VALUE, c, ch);
  };

  switch (code) {
    case DSP_SOURCE_SWITCH:
      live.source = SourceOfDeviceCode(value);
      done(kLiveScene, code, -1);
      return;
    case DSP_VOLUME:
      live.mainVolume = value;
      done(kLiveScene, code, -1);
      return;
    case DSP_MUTE:
      live.mainVolumeMute = value;
      done(kLiveScene, code, -1);
      return;
    case DSP_FILTER_GET:
      if (const auto* r = Rec<FilterReply>(msg)) {
        TuningProfile* p = target(r->scene, r->ch);
        if (p == nullptr) return;
        Crossover& x = p->channels[r->ch].crossover;
        x.hp.SetFs(r->hp_freq);
        x.hp.SetSlope(r->hp_slope);
        x.hp.SetType(r->hp_type);
        x.lp.SetFs(r->lp_freq);
        x.lp.SetSlope(r->lp_slope);
        x.lp.SetType(r->lp_type);
        done(r->scene, code, r->ch);
      }
      return;
    case DSP_EQ_CH:
      if (const auto* r = Rec<EqBandReply>(msg)) {
        TuningProfile* p = target(r->scene, r->ch);
        if (p == nullptr || r->band < 0) return;
        std::span<EqBand> bands = BandsOf(*p, r->ch);
        if (static_cast<size_t>(r->band) >= bands.size()) return;
        EqBand& b = bands[r->band];
        b.freq = r->freq;
        b.eqFactor = r->Q;
        b.eqGain = r->Gain;
        if (r->scene == kLiveScene) b.enable = 1;
        done(r->scene, code, r->ch);
      }
      return;
    case DSP_DELAY_CH:
      if (const auto* r = Rec<DelayReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          p->channels[r->ch].delay = r->delay;
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_TRIM_CH:
      if (const auto* r = Rec<TrimReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          p->channels[r->ch].gain = r->trim;
          if (r->scene == kLiveScene) DebugLog(L"set channel %d volume to %.1fdB\n", r->ch, r->trim);
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_MUTE_CH:
      if (const auto* r = Rec<ChannelValueReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          p->channels[r->ch].mute = r->value;
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_PHASE_CH:
      if (const auto* r = Rec<PhaseReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          p->channels[r->ch].phase = r->phase;
          if (r->scene == kLiveScene) DebugLog(L"channel %d phase seleted %d\n", r->ch, r->phase);
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_MIX_CH:
      if (const auto* r = Rec<MixReply>(msg)) {
        TuningProfile* p = target(r->scene, r->ch);
        if (p == nullptr || !IsValidSource(r->source)) return;
        p->inputs[r->source][r->ch] = r->mix;
        if (r->scene == kLiveScene && r->source == live.source)
          DebugLog(L"set mix source = %d, ch = %d, mix_in = 0x%x\n", r->source, r->ch, r->mix);
        done(r->scene, code, r->ch);
      }
      return;
    case DSP_CH_TYPE:
      if (const auto* r = Rec<ChannelValueReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          // A code outside the table is no speaker at all.
          p->outputs[r->ch] = IsValidType(r->value) ? r->value : 0;
          if (r->scene == kLiveScene) DebugLog(L"DSP_CH_TYPE ch(%d), type(%d)\n", r->ch, r->value);
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_CH_LINK:
      if (const auto* r = Rec<LinkReply>(msg)) {
        if (TuningProfile* p = mSet.ProfileOfScene(r->scene)) {
          StoreLinkPairs(*p, r->link, r->pairs);
          ApplyLink(*p, r->scene, r->link);
        }
      }
      return;
    case DSP_CH_LOCK:
      if (const auto* r = Rec<LockReply>(msg)) {
        if (TuningProfile* p = mSet.ProfileOfScene(r->scene)) ApplyLock(*p, r->scene, r->lock);
      }
      return;
    case DSP_EQ_BYPASS:
      if (const auto* r = Rec<ChannelValueReply>(msg)) {
        if (TuningProfile* p = target(r->scene, r->ch)) {
          p->channels[r->ch].bypass = static_cast<uint8_t>(r->value);
          done(r->scene, code, r->ch);
        }
      }
      return;
    case DSP_INPUT_MIX_CH_TRIM:
      if (const auto* r = Rec<InputMixTrimReply>(msg)) {
        DebugLog(L"DSP_INPUT_MIX_CH_TRIM source %d, in_ch %d out_ch_x %d, out_ch_y %d\n", r->source, r->in_ch,
                 r->out_ch_x, r->out_ch_y);
        TuningProfile* p = mSet.ProfileOfScene(r->scene);
        if (p == nullptr || !IsValidSource(r->source) || r->in_ch < 0 || r->in_ch >= kMixInputCount) return;
        for (int o = std::max(r->out_ch_x, 0); o <= r->out_ch_y && o < kChannelCount; ++o) {
          // Wide: out_ch_x is outside input and may lie so far below 0 that the distance overflows.
          const int64_t entry = static_cast<int64_t>(o) - r->out_ch_x;
          if (entry >= InputMixTrimReply::kOutputs) break;
          int32_t trim = r->trim[entry];
          // A routed input mixed at nothing would be silent while shown as routed.
          if (trim < 1 && (p->inputs[r->source][o] & (1 << r->in_ch)) != 0) trim = 100;
          p->inputMixTrim[r->source][r->in_ch][o] = trim;
        }
        done(r->scene, code, -1);
      }
      return;
    case DSP_INPUT_THRESHOLD:
      live.inputThreshold = value;
      done(kLiveScene, code, -1);
      return;
    case kDspInputNoise:
      if (const auto* r = Rec<InputNoiseReply>(msg)) {
        for (int i = std::max(r->ch_x, 0); i <= r->ch_y && i < InputNoiseReply::kChannels; ++i)
          DebugLog(L"in_ch(%d): noise = %fdB\n", i, static_cast<double>(r->noise[i]));
      }
      return;
    case DSP_HPF_Q_FACT_MODE:
    case DSP_LPF_Q_FACT_MODE:
      if (const auto* r = Rec<QFactModeReply>(msg)) {
        for (int i = r->ch_x; i <= r->ch_y && i < QFactModeReply::kChannels; ++i)
          DebugLog(
              code == DSP_HPF_Q_FACT_MODE ? L"ch(%d): hpf_q_fact->mode = %d\n" : L"ch(%d): lpf_q_fact->mode = %d\n", i,
              r->q_fact_mode[i]);
      }
      return;
    default:
      return;
  }
}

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
  LiveChanged(device::WM_DSP_VALUE, device::DSP_CH_LOCK, -1);
}

void ReplyApplier::ReadKtvValueCallback(uintptr_t code, intptr_t value) {
  DebugLog(L"ReadDspValueCallback 0x%02x\n", static_cast<unsigned>(code));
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
        if (live.model != kSupportedModel && ok && mDialogs != nullptr) {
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
        if (r->index < 0 || r->index >= kSceneCount) return;
        mSet.sceneName[r->index] = SceneNameFromDevice(r->name, device::SceneNameReply::kNameSize);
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
