// Replies of the CMD_DSP group: the DSP parameter values, posted as WM_DSP_VALUE with the
// sub-command as wParam. Auto-calibration replies of the same group go to ParseIrcReply.
#include <algorithm>
#include <memory>

#include "device/DspDevice.h"
#include "device/ReplyRecords.h"
#include "device/ReplyView.h"
#include "device/WindowMessages.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {
namespace {

const wchar_t* DspReplyName(uint8_t sub) {
  switch (sub) {
    case DSP_FILTER_GET:
      return L"DSP_FILTER_GET";
    case DSP_DELAY_CH:
      return L"DSP_DELAY_CH";
    case DSP_TRIM_CH:
      return L"DSP_TRIM_CH";
    case DSP_MUTE_CH:
      return L"DSP_MUTE_CH";
    case DSP_PHASE_CH:
      return L"DSP_PHASE_CH";
    case DSP_MIX_CH:
      return L"DSP_MIX_CH";
    case DSP_CH_TYPE:
      return L"DSP_CH_TYPE";
    case DSP_EQ_BYPASS:
      return L"DSP_EQ_BYPASS";
    case DSP_INPUT_TRIM_CH:
      return L"DSP_INPUT_TRIM_CH";
    case DSP_INPUT_CH_MUTE:
      return L"DSP_INPUT_CH_MUTE";
    case INPUT_CH_PHASE:
      return L"INPUT_CH_PHASE";
    case DSP_CH_SOLO:
      return L"DSP_CH_SOLO";
    case DSP_CH_LINK:
      return L"DSP_CH_LINK";
    case DSP_CH_TRIM_LINK:
      return L"DSP_CH_TRIM_LINK";
    case DSP_CH_DELAY_LINK:
      return L"DSP_CH_DELAY_LINK";
    case DSP_HPF_Q_FACT_MODE:
      return L"DSP_HPF_Q_FACT_MODE";
    case DSP_LPF_Q_FACT_MODE:
      return L"DSP_LPF_Q_FACT_MODE";
    case DSP_EQ_CH:
      return L"DSP_EQ_CH";
    case DSP_INPUT_EQ_CH:
      return L"DSP_INPUT_EQ_CH";
    default:
      return L"DSP";
  }
}

// The header of a channel range: scene, source, first, last.
void LogRangeHeader(const ReplyView& r) {
  DebugLog(L"%ls OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", DspReplyName(r.sub), r.op, r.d[0],
           r.d[1], r.d[2], r.d[3]);
}

void LogShortReply(const ReplyView& r) {
  DebugLog(L"DSP reply 0x%02x with %d data bytes is too short, ignored\n", r.sub, static_cast<int>(r.n));
}

}  // namespace

void DspDevice::ParseDspReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r)) return;
  if (r.sub >= DSP_IRC_CTRL && r.sub <= DSP_IRC_NOISE_LEVEL) {
    ParseIrcReply(payload, len);
    return;
  }
  if (r.op != OP_DATA) {
    if (r.sub == DSP_CH_TYPE && r.op == OP_ACK) DebugLog(L"DSP_CH_TYPE OP_ACK\n");
    return;
  }
  const platform::WindowHandle main = mMainHwnd.load(std::memory_order_acquire);
  const uintptr_t w = r.sub;

  // Replies of one value.
  switch (r.sub) {
    case DSP_SOURCE_SWITCH:
    case DSP_MUTE:
    case DSP_FAC_PRESET:
    case DSP_SETUP_MODE:
    case DSP_VOLUME:
    case DSP_SUBWOOFER_VOLUME:
    case DSP_INPUT_THRESHOLD: {
      if (!r.Has(1)) return LogShortReply(r);
      const bool isSigned = r.sub == DSP_VOLUME || r.sub == DSP_SUBWOOFER_VOLUME || r.sub == DSP_INPUT_THRESHOLD;
      const intptr_t value = isSigned ? static_cast<int8_t>(r.d[0]) : r.d[0];
      DebugLog(L"DSP reply 0x%02x value = %d\n", r.sub, static_cast<int>(value));
      PostValue(main, WM_DSP_VALUE, w, value);
      return;
    }
    case DSP_REMOTE_CH_SEL: {
      if (!r.Has(2)) return LogShortReply(r);
      const intptr_t value = static_cast<intptr_t>(wire::GetU16(r.d));
      DebugLog(L"DSP_REMOTE_CH_SEL sel_ch = %d\n", static_cast<int>(value));
      PostValue(main, WM_DSP_VALUE, w, value);
      return;
    }
    case DSP_SOURCE_CONFIG: {
      if (!r.Has(1)) return LogShortReply(r);
      DebugLog(L"DSP_SOURCE_CONFIG update total source=%d -->\n", r.d[0]);
      const size_t count = std::min<size_t>(r.d[0], r.n - 1);
      for (size_t i = 1; i <= count; ++i) DebugLog(L"source%d = %d\n", static_cast<int>(i), r.d[i]);
      return;
    }
    case DSP_EQ_RESET:
      if (r.Has(1)) DebugLog(L"DSP_EQ_RESET scene(%d)\n", r.d[0]);
      return;
    default:
      break;
  }

  // Per-channel replies behind the scene, source, first, last header.
  switch (r.sub) {
    case DSP_FILTER_GET: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      r.ForEach(4, r.d[2], r.d[3], 8, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<FilterReply>();
        rec->scene = r.d[0];
        rec->ch = c;
        rec->hp_type = b[0];
        rec->hp_freq = static_cast<int>(wire::GetU16(b + 1));
        rec->hp_slope = b[3];
        rec->lp_type = b[4];
        rec->lp_freq = static_cast<int>(wire::GetU16(b + 5));
        rec->lp_slope = b[7];
        DebugLog(L"ch(%d): hp_type = %d, hp_freq = %d, hp_slope = %d, lp_type = %d, lp_freq = %d, lp_slope = %d\n", c,
                 rec->hp_type, rec->hp_freq, rec->hp_slope, rec->lp_type, rec->lp_freq, rec->lp_slope);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_EQ_CH:
    case DSP_INPUT_EQ_CH: {
      if (!r.Has(5)) return LogShortReply(r);
      DebugLog(L"%ls OP=0x%x, scene =%d, source = 0x%x, ch(%d), from band(%d) to band_end(%d)\n", DspReplyName(r.sub),
               r.op, r.d[0], r.d[1], r.d[2], r.d[3], r.d[4]);
      r.ForEach(5, r.d[3], r.d[4], 6, [&](int, int band, const uint8_t* b) {
        auto rec = std::make_unique<EqBandReply>();
        rec->scene = r.d[0];
        rec->ch = r.d[2];
        rec->band = band;
        rec->freq = static_cast<int>(wire::GetU16(b));
        rec->Q = wire::DecodeEqQ(b[2], b[3]);
        rec->Gain = wire::DecodeEqGain(b[4], b[5]);
        DebugLog(L"band(%d), freq(%d), Q(%1.2f), Gain(%.2f)\n", band, rec->freq, rec->Q, rec->Gain);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_DELAY_CH: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      r.ForEach(4, r.d[2], r.d[3], 3, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<DelayReply>();
        rec->scene = r.d[0];
        rec->ch = c;
        rec->delay = wire::DecodeDelay(b);
        DebugLog(L"ch(%d), delay(%.3f)\n", c, rec->delay);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_TRIM_CH: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      // Width 0: one signed byte of whole dB; otherwise two bytes a, b meaning -(a + b / 100) dB.
      const bool wide = mProfile.trimWidth != 0;
      r.ForEach(4, r.d[2], r.d[3], wide ? 2 : 1, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<TrimReply>();
        rec->scene = r.d[0];
        rec->ch = c;
        rec->trim = wide ? static_cast<float>(-(b[0] + b[1] / 100.0)) : static_cast<float>(static_cast<int8_t>(b[0]));
        DebugLog(L"ch(%d), trim(%.2f)\n", c, rec->trim);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_MUTE_CH:
    case DSP_CH_TYPE:
    case DSP_EQ_BYPASS:
    case DSP_CH_SOLO: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<ChannelValueReply>();
        rec->scene = r.d[0];
        rec->ch = c;
        rec->value = b[0];
        DebugLog(L"ch(%d), value(%d)\n", c, rec->value);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_PHASE_CH:
    case INPUT_CH_PHASE: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<PhaseReply>();
        rec->scene = r.d[0];
        rec->ch = c;
        rec->phase = b[0];
        DebugLog(L"ch(%d), phase(%d)\n", c, rec->phase);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_MIX_CH: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      const bool wide = mProfile.inputCount > 8;
      r.ForEach(4, r.d[2], r.d[3], wide ? 2 : 1, [&](int, int c, const uint8_t* b) {
        auto rec = std::make_unique<MixReply>();
        rec->scene = r.d[0];
        rec->source = r.d[1];
        rec->ch = c;
        rec->mix = wide ? static_cast<int>(wire::GetU16(b)) : b[0];
        DebugLog(L"output ch(%d), input mask(0x%x)\n", c, rec->mix);
        PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      });
      return;
    }
    case DSP_INPUT_TRIM_CH:
    case DSP_INPUT_CH_MUTE: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      if (r.d[2] > r.d[3]) return;
      auto rec = std::make_unique<InputValuesReply>();
      rec->scene = r.d[0];
      rec->source = r.d[1];
      rec->ch_x = r.d[2];
      rec->ch_y = r.d[3];
      r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
        // Inputs beyond the record's array have no place to go.
        if (c < InputValuesReply::kChannels) rec->values[c] = static_cast<int8_t>(b[0]);
        DebugLog(L"ch(%d), value(%d)\n", c, static_cast<int8_t>(b[0]));
      });
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case DSP_INPUT_MIX_CH_TRIM: {
      if (!r.Has(5)) return LogShortReply(r);
      DebugLog(
          L"DSP_INPUT_MIX_CH_TRIM OP=0x%x, scene =%d, source = 0x%x, in_ch(%d), from out_ch(%d) to out_ch_end(%d)\n",
          r.op, r.d[0], r.d[1], r.d[2], r.d[3], r.d[4]);
      // A reversed range still posts its record, with nothing copied.
      auto rec = std::make_unique<InputMixTrimReply>();
      rec->scene = r.d[0];
      rec->source = r.d[1];
      rec->in_ch = r.d[2];
      rec->out_ch_x = r.d[3];
      rec->out_ch_y = r.d[4];
      r.ForEach(5, r.d[3], r.d[4], 1, [&](int i, int c, const uint8_t* b) {
        if (i < InputMixTrimReply::kOutputs) rec->trim[i] = static_cast<int8_t>(b[0]);
        DebugLog(L"out ch(%d), trim(%d)\n", c, static_cast<int8_t>(b[0]));
      });
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case INPUT_NOISE: {
      if (!r.Has(2)) return LogShortReply(r);
      DebugLog(L"INPUT_NOISE OP=0x%x, from ch(%d) to ch_end(%d)\n", r.op, r.d[0], r.d[1]);
      auto rec = std::make_unique<InputNoiseReply>();
      rec->ch_x = r.d[0];
      rec->ch_y = r.d[1];
      r.ForEach(2, r.d[0], r.d[1], 2, [&](int, int c, const uint8_t* b) {
        const float noise = wire::DecodeNoise(b[0], b[1]);
        if (c < InputNoiseReply::kChannels) rec->noise[c] = noise;
        DebugLog(L"ch(%d), noise(%.1f)\n", c, noise);
      });
      const platform::WindowHandle to = mProfile.noiseRouting == 1 ? main : mPanelHwnd.load(std::memory_order_acquire);
      PostRecord(to, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case DSP_HPF_Q_FACT_MODE:
    case DSP_LPF_Q_FACT_MODE: {
      if (!r.Has(4)) return LogShortReply(r);
      LogRangeHeader(r);
      if (r.d[2] > r.d[3]) return;
      auto rec = std::make_unique<QFactModeReply>();
      rec->scene = r.d[0];
      rec->source = r.d[1];
      rec->ch_x = r.d[2];
      rec->ch_y = r.d[3];
      r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
        if (c < QFactModeReply::kChannels) rec->q_fact_mode[c] = b[0];
        DebugLog(L"ch(%d), q_fact_mode(%d)\n", c, b[0]);
      });
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    default:
      break;
  }

  // Whole-device records.
  switch (r.sub) {
    case DSP_CH_LINK:
    case DSP_CH_TRIM_LINK:
    case DSP_CH_DELAY_LINK: {
      if (!r.Has(2)) return LogShortReply(r);
      auto rec = std::make_unique<LinkReply>();
      rec->scene = r.d[0];
      rec->link = r.d[1];
      const size_t pairBytes =
          std::min<size_t>({static_cast<size_t>(mProfile.outputCount / 2), LinkReply::kPairBytes, r.n - 2});
      std::copy(r.d + 2, r.d + 2 + pairBytes, rec->pairs);
      DebugLog(L"%ls OP=0x%x, scene =%d, link = 0x%x\n", DspReplyName(r.sub), r.op, rec->scene, rec->link);
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case DSP_CH_LOCK: {
      if (!r.Has(2)) return LogShortReply(r);
      auto rec = std::make_unique<LockReply>();
      rec->scene = r.d[0];
      rec->lock = r.d[1];
      DebugLog(L"DSP_CH_LOCK OP=0x%x, scene =%d, lock = %d\n", r.op, rec->scene, rec->lock);
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case DSP_SPK_CH_CONFIG: {
      if (!r.Has(1)) return LogShortReply(r);
      auto rec = std::make_unique<SpeakerConfigReply>();
      rec->spk_cfg = r.d[0];
      DebugLog(L"DSP_SPK_CH_CONFIG spk_cfg = %d\n", rec->spk_cfg);
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    case MIX_TYPE: {
      if (!r.Has(3)) return LogShortReply(r);
      auto rec = std::make_unique<MixTypeReply>();
      rec->scene = r.d[0];
      rec->source = r.d[1];
      rec->mix_type = r.d[2];
      DebugLog(L"MIX_TYPE scene =%d, source = 0x%x, mix_type = %d\n", rec->scene, rec->source, rec->mix_type);
      PostRecord(main, WM_DSP_VALUE, w, std::move(rec));
      return;
    }
    default:
      return;  // no reply action
  }
}

}  // namespace device
