// Outside values into the model: records with arbitrary scene, channel, band, source and input
// numbers applied by the reply applier, or (byte 0 odd) raw input reports through the link's reply
// parsers and then into the applier, as a connected processor would deliver them. After each input
// the model must still hold only values that the screen may use as indices.
//
// Records: one selector byte per message (low five bits: the reply, bit 7: no record at all),
// then the record's fields, four little-endian bytes per number; missing bytes read as zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzTransport.h"
#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyRecords.h"
#include "device/WindowMessages.h"
#include "platform/MessagePost.h"
#include "tuning/CodeTables.h"
#include "flows/ReplyApplier.h"

namespace {

using namespace device;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Empty() const { return mPos >= mSize; }
  uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  float Float() {
    const uint32_t bits = static_cast<uint32_t>(Int());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  template <typename T, size_t N>
  void Fill(T (&out)[N]) {
    for (T& v : out) v = static_cast<T>(Int());
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

template <typename T>
std::unique_ptr<T> Make() {
  return std::make_unique<T>();
}

// One message as the parsers would post it, with its record built from the input.
platform::Message NextMessage(Bytes& in) {
  const uint8_t selector = in.Byte();
  platform::Message m;
  m.id = WM_DSP_VALUE;
  std::unique_ptr<platform::MessageRecord> record;
  switch (selector & 0x1F) {
    case 0: {
      auto r = Make<FilterReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->hp_type = in.Int(), r->hp_freq = in.Int();
      r->hp_slope = in.Int(), r->lp_type = in.Int(), r->lp_freq = in.Int(), r->lp_slope = in.Int();
      m.wParam = DSP_FILTER_GET, record = std::move(r);
      break;
    }
    case 1: {
      auto r = Make<EqBandReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->band = in.Int(), r->freq = in.Int();
      r->Q = in.Float(), r->Gain = in.Float();
      m.wParam = DSP_EQ_CH, record = std::move(r);
      break;
    }
    case 2: {
      auto r = Make<DelayReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->delay = in.Float();
      m.wParam = DSP_DELAY_CH, record = std::move(r);
      break;
    }
    case 3: {
      auto r = Make<TrimReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->trim = in.Float();
      m.wParam = DSP_TRIM_CH, record = std::move(r);
      break;
    }
    case 4:
    case 5:
    case 6: {
      auto r = Make<ChannelValueReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->value = in.Int();
      constexpr uint8_t codes[] = {DSP_MUTE_CH, DSP_CH_TYPE, DSP_EQ_BYPASS};
      m.wParam = codes[(selector & 0x1F) - 4], record = std::move(r);
      break;
    }
    case 7: {
      auto r = Make<PhaseReply>();
      r->scene = in.Int(), r->ch = in.Int(), r->phase = in.Byte();
      m.wParam = DSP_PHASE_CH, record = std::move(r);
      break;
    }
    case 8: {
      auto r = Make<MixReply>();
      r->scene = in.Int(), r->source = in.Int(), r->ch = in.Int(), r->mix = in.Int();
      m.wParam = DSP_MIX_CH, record = std::move(r);
      break;
    }
    case 9: {
      auto r = Make<LinkReply>();
      r->scene = in.Int(), r->link = in.Int();
      for (uint8_t& p : r->pairs) p = in.Byte();
      m.wParam = DSP_CH_LINK, record = std::move(r);
      break;
    }
    case 10: {
      auto r = Make<LockReply>();
      r->scene = in.Int(), r->lock = in.Int();
      m.wParam = DSP_CH_LOCK, record = std::move(r);
      break;
    }
    case 11: {
      auto r = Make<InputMixTrimReply>();
      r->scene = in.Int(), r->source = in.Int(), r->in_ch = in.Int(), r->out_ch_x = in.Int(), r->out_ch_y = in.Int();
      in.Fill(r->trim);
      m.wParam = DSP_INPUT_MIX_CH_TRIM, record = std::move(r);
      break;
    }
    case 12: {
      auto r = Make<InputNoiseReply>();
      r->ch_x = in.Int(), r->ch_y = in.Int();
      for (float& f : r->noise) f = in.Float();
      m.wParam = INPUT_NOISE, record = std::move(r);
      break;
    }
    case 13:
    case 14: {
      auto r = Make<QFactModeReply>();
      r->scene = in.Byte(), r->source = in.Byte(), r->ch_x = in.Byte(), r->ch_y = in.Byte();
      for (uint8_t& q : r->q_fact_mode) q = in.Byte();
      m.wParam = (selector & 0x1F) == 13 ? DSP_HPF_Q_FACT_MODE : DSP_LPF_Q_FACT_MODE, record = std::move(r);
      break;
    }
    case 15:
    case 16:
    case 17:
    case 18: {
      constexpr uint8_t codes[] = {DSP_SOURCE_SWITCH, DSP_VOLUME, DSP_MUTE, DSP_INPUT_THRESHOLD};
      m.wParam = codes[(selector & 0x1F) - 15], m.lParam = in.Int();
      break;
    }
    case 19:
      m.id = WM_KTV_VALUE, m.wParam = static_cast<uintptr_t>(in.Int()), m.lParam = in.Int();
      break;
    case 20: {
      auto r = Make<HandshakeReply>();
      r->model = in.Int(), r->mainVersion = in.Int(), r->slaveVersion = in.Int();
      m.id = WM_MCU_VALUE, m.wParam = MCU_HANDSHAKE, record = std::move(r);
      break;
    }
    case 21:
      m.id = WM_MCU_VALUE, m.wParam = MCU_POWER_OFF_TIME, m.lParam = in.Int();
      break;
    case 22: {
      auto r = Make<FlashVersionReply>();
      in.Fill(r->version);
      m.id = WM_MCU_VALUE, m.wParam = MCU_GET_DSPFLASH_VER, record = std::move(r);
      break;
    }
    case 23: {
      auto r = Make<SceneNameReply>();
      r->index = in.Int();
      for (char& c : r->name) c = static_cast<char>(in.Byte());
      m.id = WM_SCENE_VALUE, m.wParam = FLASH_SCENE_NAME, record = std::move(r);
      break;
    }
    case 24: {
      auto r = Make<SceneValidReply>();
      r->valid = in.Int();
      m.id = WM_SCENE_VALUE, m.wParam = FLASH_SCENE_VALID, record = std::move(r);
      break;
    }
    default:
      // A message id and code of the input's choosing, value in lParam.
      m.id = WM_DSP_VALUE + (in.Byte() & 0x0F), m.wParam = in.Byte(), m.lParam = in.Int();
      break;
  }
  if ((selector & 0x80) == 0) m.record = std::move(record);
  return m;
}

// What the screen indexes with must stay in range whatever the processor said.
void CheckModel(const tuning::SceneSet& set) {
  auto check = [](const tuning::TuningProfile& p) {
    if (!tuning::IsValidSource(p.source)) std::abort();
    for (int ch = 0; ch < tuning::kChannelCount; ++ch) {
      if (!tuning::IsValidType(p.outputs[ch])) std::abort();
      if (p.linkOutputs[ch] < -1 || p.linkOutputs[ch] >= tuning::kChannelCount) std::abort();
    }
  };
  check(set.live);
  for (const auto& scene : set.scenes) check(scene);
}

struct Harness {
  Harness() {
    auto t = std::make_unique<FuzzTransport>();
    transport = t.get();
    link = std::make_unique<DspDevice>(std::move(t));
    link->OpenHIDDevice();
    link->SetMainHwnd(main.Handle());
    link->SetSceneHwnd(scene.Handle());
  }
  FuzzTransport* transport = nullptr;
  platform::MessageQueue main, scene;
  std::unique_ptr<DspDevice> link;
  const tuning::SceneSet fresh{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  static auto* set = new tuning::SceneSet;
  if (size < 1) return 0;
  // Every input starts from the model of a fresh start, so that what an input does depends on it
  // alone.
  *set = h.fresh;
  // No link for the applier: the unlink it queues after a lock reply would need a sender thread.
  tuning::ReplyApplier applier(*set, nullptr, nullptr);
  if (data[0] & 1) {
    h.link->ResetReceiveRing();
    h.transport->SetInput(data + 1, size - 1);
    platform::Message m;
    while (!h.transport->Done()) {
      h.link->ReadHIDData(h.link->ReceiveBuffer(), 0);
      while (h.main.Take(m, 0)) applier.Apply(m);
      while (h.scene.Take(m, 0)) applier.Apply(m);
    }
  } else {
    Bytes in(data + 1, size - 1);
    while (!in.Empty()) applier.Apply(NextMessage(in));
  }
  CheckModel(*set);
  return 0;
}
