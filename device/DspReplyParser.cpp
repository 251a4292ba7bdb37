// Replies of the CMD_DSP group: the DSP parameter values, posted as WM_DSP_VALUE with the
// sub-command as wParam. Which reply posts which record is the table of DspReplyTable.h; the
// decoding of each is below. Auto-calibration replies of the same group go to ParseIrcReply.
#include <algorithm>
#include <memory>

#include "device/DspDevice.h"
#include "device/DspReplyTable.h"
#include "device/ReplyRecords.h"
#include "device/ReplyView.h"
#include "device/WindowMessages.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {
namespace {

// What a parser needs of the link: where to post, and the model's widths.
struct DspReplyContext {
  // Both window handles are loaded once per reply, in ParseDspReply, so all records of one reply
  // go to the same window even if a receiver is changed while the reply is being decoded.
  platform::WindowHandle main;
  platform::WindowHandle panel;
  // A reference to the link's own profile, not a copy, so a context must not be kept beyond the
  // parse call it was built for.
  const DeviceProfile& profile;
  const wchar_t* name;  // the sub-command's protocol name, for the log
};

using DspParser = void (*)(const DspReplyContext&, const ReplyView&);

// The header of a channel range: scene, source, first, last.
void LogRangeHeader(const DspReplyContext& x, const ReplyView& r) {
  // Reads d[0] to d[3] without a check of its own; callers test Has(4) first.
  DebugLog(L"%ls OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", x.name, r.op, r.d[0], r.d[1], r.d[2],
           r.d[3]);
}

// Returns void so that a parser can log and leave in one return statement. Nothing is posted for a
// short reply, so the receiving window hears nothing of it.
void LogShortReply(const ReplyView& r) {
  DebugLog(L"DSP reply 0x%02x with %d data bytes is too short, ignored\n", r.sub, static_cast<int>(r.n));
}

// --- replies of one value ---

void ParseValue(const DspReplyContext& x, const ReplyView& r, bool isSigned) {
  if (!r.Has(1)) return LogShortReply(r);
  // The same byte reads differently by sub-command: 0xF6 becomes -10 when signed and 246 when not.
  // The cast to int8_t has to come before the widening to intptr_t, otherwise the sign would be
  // lost.
  const intptr_t value = isSigned ? static_cast<int8_t>(r.d[0]) : r.d[0];
  DebugLog(L"DSP reply 0x%02x value = %d\n", r.sub, static_cast<int>(value));
  PostValue(x.main, WM_DSP_VALUE, r.sub, value);
}

// This wrapper and the signed one below fix the extra argument of ParseValue, because the table
// holds plain function pointers of the DspParser signature.
void ParseUnsignedValue(const DspReplyContext& x, const ReplyView& r) {
  ParseValue(x, r, false);
}

void ParseSignedValue(const DspReplyContext& x, const ReplyView& r) {
  ParseValue(x, r, true);
}

void ParseRemoteChannels(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(2)) return LogShortReply(r);
  // A channel selection takes two bytes here, unlike the one-byte values above, but is posted the
  // same way as a plain number rather than as a record.
  const intptr_t value = static_cast<intptr_t>(wire::GetU16(r.d));
  DebugLog(L"DSP_REMOTE_CH_SEL sel_ch = %d\n", static_cast<int>(value));
  PostValue(x.main, WM_DSP_VALUE, r.sub, value);
}

void ParseSourceConfig(const DspReplyContext&, const ReplyView& r) {
  if (!r.Has(1)) return LogShortReply(r);
  DebugLog(L"DSP_SOURCE_CONFIG update total source=%d -->\n", r.d[0]);
  // The first byte claims how many sources follow, and the claim is limited to the bytes that
  // arrived: a count of 5 in a reply of 4 data bytes lists 3 sources. The subtraction cannot wrap
  // because Has(1) passed.
  const size_t count = std::min<size_t>(r.d[0], r.n - 1);
  for (size_t i = 1; i <= count; ++i) DebugLog(L"source%d = %d\n", static_cast<int>(i), r.d[i]);
}

// Log only: no record or value is posted, and a reply without data is dropped silently.
void ParseEqReset(const DspReplyContext&, const ReplyView& r) {
  if (r.Has(1)) DebugLog(L"DSP_EQ_RESET scene(%d)\n", r.d[0]);
}

// --- per-channel replies behind the scene, source, first, last header ---

void ParseFilters(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  // The arguments are the header length, the first and last channel, and the bytes per channel.
  // Each 8-byte block holds the hp half in bytes 0 to 3 and the lp half in bytes 4 to 7, both as
  // type, two-byte frequency, slope.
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
    // One message goes out per channel, not per reply. The move gives up the record, so the log
    // line that reads it has to stay above.
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParseEqBands(const DspReplyContext& x, const ReplyView& r) {
  // One header byte more than the channel ranges: the channel is a single byte here and the range
  // that follows it counts bands.
  if (!r.Has(5)) return LogShortReply(r);
  DebugLog(L"%ls OP=0x%x, scene =%d, source = 0x%x, ch(%d), from band(%d) to band_end(%d)\n", x.name, r.op, r.d[0],
           r.d[1], r.d[2], r.d[3], r.d[4]);
  // Six bytes per band: two each for frequency, Q and gain. The channel in each record comes from
  // the header, and the loop counter is the band number.
  r.ForEach(5, r.d[3], r.d[4], 6, [&](int, int band, const uint8_t* b) {
    auto rec = std::make_unique<EqBandReply>();
    rec->scene = r.d[0];
    rec->ch = r.d[2];
    rec->band = band;
    rec->freq = static_cast<int>(wire::GetU16(b));
    rec->Q = wire::DecodeEqQ(b[2], b[3]);
    rec->Gain = wire::DecodeEqGain(b[4], b[5]);
    DebugLog(L"band(%d), freq(%d), Q(%1.2f), Gain(%.2f)\n", band, rec->freq, rec->Q, rec->Gain);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParseDelays(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  r.ForEach(4, r.d[2], r.d[3], 3, [&](int, int c, const uint8_t* b) {
    auto rec = std::make_unique<DelayReply>();
    rec->scene = r.d[0];
    rec->ch = c;
    rec->delay = wire::DecodeDelay(b);
    DebugLog(L"ch(%d), delay(%.3f)\n", c, rec->delay);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParseTrims(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  // Width 0: one signed byte of whole dB; otherwise two bytes a, b meaning -(a + b / 100) dB.
  const bool wide = x.profile.trimWidth != 0;
  // The stride must match the width chosen above, or every channel after the first would be read
  // from the wrong offset.
  r.ForEach(4, r.d[2], r.d[3], wide ? 2 : 1, [&](int, int c, const uint8_t* b) {
    auto rec = std::make_unique<TrimReply>();
    rec->scene = r.d[0];
    rec->ch = c;
    // Wide bytes 6 and 50 give -(6 + 0.5) = -6.5, so this form cannot carry a level above zero.
    // The narrow byte 0xFA gives -6, and there positive levels are possible.
    rec->trim = wide ? static_cast<float>(-(b[0] + b[1] / 100.0)) : static_cast<float>(static_cast<int8_t>(b[0]));
    DebugLog(L"ch(%d), trim(%.2f)\n", c, rec->trim);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

// Decodes any reply with one unsigned byte per channel. The record does not say which setting it
// belongs to; the receiver tells that from the sub-command in wParam.
void ParseChannelValues(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
    auto rec = std::make_unique<ChannelValueReply>();
    rec->scene = r.d[0];
    rec->ch = c;
    rec->value = b[0];
    DebugLog(L"ch(%d), value(%d)\n", c, rec->value);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParsePhases(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
    auto rec = std::make_unique<PhaseReply>();
    rec->scene = r.d[0];
    rec->ch = c;
    rec->phase = b[0];
    DebugLog(L"ch(%d), phase(%d)\n", c, rec->phase);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParseMixes(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  // Has to agree with the mask width Mix_Ch_Ctrl writes: with 6 inputs a mask fits one byte, from
  // 9 inputs on it takes two.
  const bool wide = x.profile.inputCount > 8;
  r.ForEach(4, r.d[2], r.d[3], wide ? 2 : 1, [&](int, int c, const uint8_t* b) {
    auto rec = std::make_unique<MixReply>();
    rec->scene = r.d[0];
    rec->source = r.d[1];
    rec->ch = c;
    rec->mix = wide ? static_cast<int>(wire::GetU16(b)) : b[0];
    DebugLog(L"output ch(%d), input mask(0x%x)\n", c, rec->mix);
    PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
  });
}

void ParseInputValues(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  // A reversed range ends here, before a record exists, so the receiver never gets one whose ch_x
  // lies above its ch_y.
  if (r.d[2] > r.d[3]) return;
  auto rec = std::make_unique<InputValuesReply>();
  rec->scene = r.d[0];
  rec->source = r.d[1];
  rec->ch_x = r.d[2];
  rec->ch_y = r.d[3];
  // Values are stored under their channel number, not their position in the reply: a range of 2 to
  // 3 fills values[2] and values[3]. The whole range then travels in a single record.
  r.ForEach(4, r.d[2], r.d[3], 1, [&](int, int c, const uint8_t* b) {
    // Inputs beyond the record's array have no place to go.
    if (c < InputValuesReply::kChannels) rec->values[c] = static_cast<int8_t>(b[0]);
    DebugLog(L"ch(%d), value(%d)\n", c, static_cast<int8_t>(b[0]));
  });
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseInputMixTrims(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(5)) return LogShortReply(r);
  DebugLog(L"DSP_INPUT_MIX_CH_TRIM OP=0x%x, scene =%d, source = 0x%x, in_ch(%d), from out_ch(%d) to out_ch_end(%d)\n",
           r.op, r.d[0], r.d[1], r.d[2], r.d[3], r.d[4]);
  // A reversed range still posts its record, with nothing copied.
  auto rec = std::make_unique<InputMixTrimReply>();
  rec->scene = r.d[0];
  rec->source = r.d[1];
  rec->in_ch = r.d[2];
  rec->out_ch_x = r.d[3];
  rec->out_ch_y = r.d[4];
  // Here the index is the position within the range, unlike the input values above: outputs 4 to 5
  // land in trim[0] and trim[1], and a reader has to add out_ch_x to get the output channel.
  r.ForEach(5, r.d[3], r.d[4], 1, [&](int i, int c, const uint8_t* b) {
    if (i < InputMixTrimReply::kOutputs) rec->trim[i] = static_cast<int8_t>(b[0]);
    DebugLog(L"out ch(%d), trim(%d)\n", c, static_cast<int8_t>(b[0]));
  });
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseInputNoise(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(2)) return LogShortReply(r);
  DebugLog(L"INPUT_NOISE OP=0x%x, from ch(%d) to ch_end(%d)\n", r.op, r.d[0], r.d[1]);
  auto rec = std::make_unique<InputNoiseReply>();
  rec->ch_x = r.d[0];
  rec->ch_y = r.d[1];
  // The header is only first and last, without scene and source, so the values start at byte 2.
  // Each takes two bytes and is stored under its channel number; channels beyond the array are
  // still logged.
  r.ForEach(2, r.d[0], r.d[1], 2, [&](int, int c, const uint8_t* b) {
    const float noise = wire::DecodeNoise(b[0], b[1]);
    if (c < InputNoiseReply::kChannels) rec->noise[c] = noise;
    DebugLog(L"ch(%d), noise(%.1f)\n", c, noise);
  });
  // Only a routing of exactly 1 selects the main window; every other value, the default 0
  // included, selects the panel.
  PostRecord(x.profile.noiseRouting == 1 ? x.main : x.panel, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseQFactModes(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(4)) return LogShortReply(r);
  LogRangeHeader(x, r);
  // As with the input values, a reversed range posts nothing.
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
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

// --- whole-device records ---

void ParseLinks(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(2)) return LogShortReply(r);
  auto rec = std::make_unique<LinkReply>();
  rec->scene = r.d[0];
  rec->link = r.d[1];
  // The smallest of three limits wins: half the model's outputs, the room in the record, and the
  // bytes that arrived. With 8 outputs and 5 data bytes that is min(4, room, 3), so at most 3 are
  // copied. Has(2) above keeps the last term from wrapping.
  const size_t pairBytes =
      std::min<size_t>({static_cast<size_t>(x.profile.outputCount / 2), LinkReply::kPairBytes, r.n - 2});
  std::copy(r.d + 2, r.d + 2 + pairBytes, rec->pairs);
  DebugLog(L"%ls OP=0x%x, scene =%d, link = 0x%x\n", x.name, r.op, rec->scene, rec->link);
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseLock(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(2)) return LogShortReply(r);
  auto rec = std::make_unique<LockReply>();
  rec->scene = r.d[0];
  rec->lock = r.d[1];
  DebugLog(L"DSP_CH_LOCK OP=0x%x, scene =%d, lock = %d\n", r.op, rec->scene, rec->lock);
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseSpeakerConfig(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(1)) return LogShortReply(r);
  auto rec = std::make_unique<SpeakerConfigReply>();
  rec->spk_cfg = r.d[0];
  DebugLog(L"DSP_SPK_CH_CONFIG spk_cfg = %d\n", rec->spk_cfg);
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

void ParseMixType(const DspReplyContext& x, const ReplyView& r) {
  if (!r.Has(3)) return LogShortReply(r);
  auto rec = std::make_unique<MixTypeReply>();
  rec->scene = r.d[0];
  rec->source = r.d[1];
  rec->mix_type = r.d[2];
  DebugLog(L"MIX_TYPE scene =%d, source = 0x%x, mix_type = %d\n", rec->scene, rec->source, rec->mix_type);
  PostRecord(x.main, WM_DSP_VALUE, r.sub, std::move(rec));
}

// --- the table ---

struct DspParserRow {
  uint8_t sub;
  const wchar_t* name;
  DspParser parse;
};

// Uses only the sub-command and the parser of each table entry and ignores the other two columns.
// The name is the sub-command's own spelling turned into a wide string, so log text and constant
// cannot drift apart.
#define TAVRIN_PARSER_ROW(sub, record, parse, apply) {sub, L## #sub, &parse},
// Has to stand below the parsers, since each row takes the address of one of them. A parser added
// to the shared table must be defined above this point.
constexpr DspParserRow kDspParsers[] = {TAVRIN_DSP_REPLIES(TAVRIN_PARSER_ROW)};
#undef TAVRIN_PARSER_ROW

// Linear search in which the first matching row wins; the returned pointer refers to the constant
// table and stays valid.
const DspParserRow* FindDspParser(uint8_t sub) {
  for (const DspParserRow& row : kDspParsers)
    if (row.sub == sub) return &row;
  return nullptr;
}

}  // namespace

void DspDevice::ParseDspReply(const uint8_t* payload, size_t len) {
  ReplyView r;
  if (!ReplyView::From(payload, len, r)) return;
  // Tested before the op type, so calibration replies of every op type reach ParseIrcReply, with
  // the payload passed on unchanged. The test relies on the calibration sub-commands forming one
  // unbroken numeric range.
  if (r.sub >= DSP_IRC_CTRL && r.sub <= DSP_IRC_NOISE_LEVEL) {
    ParseIrcReply(payload, len);
    return;
  }
  // Only data replies carry values to decode. Acknowledgements and other op types end here, so no
  // parser below has to check the op type itself.
  if (r.op != OP_DATA) {
    if (r.sub == DSP_CH_TYPE && r.op == OP_ACK) DebugLog(L"DSP_CH_TYPE OP_ACK\n");
    return;
  }
  const DspParserRow* row = FindDspParser(r.sub);
  if (row == nullptr) return;  // no reply action
  // Built anew for each reply and alive only during the call below; the name points into the
  // constant table.
  const DspReplyContext context{mMainHwnd.load(std::memory_order_acquire), mPanelHwnd.load(std::memory_order_acquire),
                                mProfile, row->name};
  row->parse(context, r);
}

}  // namespace device
