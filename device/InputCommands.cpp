// Inputs, routing of inputs to outputs, source and master controls.
#include <array>

#include "device/CommandMacros.h"
#include "device/DspDevice.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {

// Builds the CMD_DSP frames for inputs, routing, source and master controls, and asks the
// processor for the same values. Setters put the target bytes first and the values after them,
// then go through SendRange, SendSetting, SendCommand or Exchange. Getters send only the target,
// or nothing, and return whether the query succeeded, not the value. The value comes back as a
// separate reply, which TAVRIN_DSP_REPLIES routes to a parser and, for some rows, into the model.
void DspDevice::Input_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                std::span<const int8_t> gains, bool immediate) {
  // One byte per channel: a gain of -3 travels as 0xFD. The lambda indexes gains without a check
  // of its own, so i must stay below the gains.size() handed over here.
  SendRange(
      L"Input_Trim_Ctrl", CMD_DSP, DSP_INPUT_TRIM_CH, scene, source, first, last, gains.size(), 1,
      [&](size_t i, uint8_t* out) {
        *out = static_cast<uint8_t>(gains[i]);
        DebugLog(L"Input_Trim_Ctrl: scene(%d), channel(%d), gain(%d)\n", scene, static_cast<int>(first + i), gains[i]);
      },
      immediate);
}

// The format strings take scene, channel and value in that order, as three integers, so a changed
// text must keep all three.
TAVRIN_BYTE_RANGE(Mute_Input_Ch_Ctrl, DSP_INPUT_CH_MUTE, L"Mute_Input_Ch_Ctrl: scene(%d), channel(%d), mute(%d)\n")
TAVRIN_BYTE_RANGE(Input_Phase_Ctrl, INPUT_CH_PHASE, L"Input_Phase_Ctrl: scene(%d), channel(%d), phase(%d)\n")

void DspDevice::Input_EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand,
                              std::span<const uint16_t> freqs, std::span<const float> Qs, std::span<const float> gains,
                              bool immediate) {
  // This must come before the count is computed: bands 3 to 2 would give a count of 0, pass the
  // span checks and leave a header with no bands.
  if (firstBand > lastBand) {
    DebugLog(L"Input_EQ_Ctrl: empty band range %d to %d, not sent\n", firstBand, lastBand);
    return;
  }
  // Both ends are included, and the sum is done in a wider type than uint8_t, so bands 0 to 255
  // count as 256 instead of wrapping to 0. Bands 2 to 4 give a count of 3 and 5 + 18 = 23 bytes.
  const size_t count = static_cast<size_t>(lastBand - firstBand) + 1;
  const size_t n = 5 + 6 * count;
  // The three spans run in parallel and are indexed unchecked below, so each must cover the whole
  // range; surplus entries are ignored. The size limit keeps the writes inside the fixed array.
  if (freqs.size() < count || Qs.size() < count || gains.size() < count || n > kMaxFrameData) {
    DebugLog(L"Input_EQ_Ctrl: bands %d to %d do not fit, not sent\n", firstBand, lastBand);
    return;
  }
  std::array<uint8_t, kMaxFrameData> data{};
  data[0] = scene;
  data[1] = source;
  data[2] = ch;
  data[3] = firstBand;
  data[4] = lastBand;
  for (size_t i = 0; i < count; ++i) {
    // Each band takes six bytes: frequency at 0, Q at 2 and gain at 4. The second band therefore
    // starts at byte 11 of the frame data.
    uint8_t* out = data.data() + 5 + 6 * i;
    wire::PutU16(out, freqs[i]);
    wire::EncodeEqQ(out + 2, Qs[i]);
    wire::EncodeEqGain(out + 4, gains[i]);
    DebugLog(L"Input_EQ_Ctrl: scene(%d), channel(%d), band(%d), freq(%d), Q(%.2f), gain(%.1f)\n", scene, ch,
             static_cast<int>(firstBand + i), freqs[i], Qs[i], gains[i]);
  }
  // Target: scene, source, channel and the band range.
  SendSetting(CMD_DSP, DSP_INPUT_EQ_CH, data.data(), static_cast<uint8_t>(n), 5, immediate);
}

// Sets the trim of one input towards a range of outputs. A range that is empty, too long or short
// of trims is refused with NotAnswered and nothing is sent; otherwise the caller gets the outcome
// of SendSetting.
Outcome DspDevice::Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t in_ch, uint8_t out_ch_x, uint8_t out_ch_y,
                                    std::span<const int8_t> trims, bool immediate) {
  // The header carries the input as well, so the per-output bytes start one later than in a
  // plain range: frame it here.
  if (out_ch_x > out_ch_y) {
    DebugLog(L"Input_Mix_Trim_Ctrl: empty range %d to %d, not sent\n", out_ch_x, out_ch_y);
    return Outcome::NotAnswered();
  }
  const size_t count = static_cast<size_t>(out_ch_y - out_ch_x) + 1;
  // Outputs 2 to 5 give a count of 4 and 9 bytes in all, with trims[0] at byte 5 belonging to
  // output 2.
  const size_t n = 5 + count;
  if (trims.size() < count || n > kMaxFrameData) {
    DebugLog(L"Input_Mix_Trim_Ctrl: outputs %d to %d do not fit, not sent\n", out_ch_x, out_ch_y);
    return Outcome::NotAnswered();
  }
  std::array<uint8_t, kMaxFrameData> data{};
  data[0] = scene;
  data[1] = source;
  data[2] = in_ch;
  data[3] = out_ch_x;
  data[4] = out_ch_y;
  for (size_t i = 0; i < count; ++i) {
    data[5 + i] = static_cast<uint8_t>(trims[i]);
    DebugLog(L"Input_Mix_Trim_Ctrl: scene(%d), in_ch(%d), out_ch(%d), trim(%d)\n", scene, in_ch,
             static_cast<int>(out_ch_x + i), trims[i]);
  }
  // Target: scene, source, input and the output range.
  return SendSetting(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, data.data(), static_cast<uint8_t>(n), 5, immediate);
}

// The frame holds the threshold alone, with no scene or source, although the matching query sends
// both. A threshold of -40 goes out as 0xD8, and the reply row reads it back through
// ParseSignedValue.
Outcome DspDevice::Input_Ch_Threshold_Ctrl(int8_t threshold, bool immediate) {
  const uint8_t data = static_cast<uint8_t>(threshold);
  DebugLog(L"Input_Ch_Threshold_Ctrl:threshold(%d)\n", threshold);
  return SendSetting(CMD_DSP, DSP_INPUT_THRESHOLD, &data, 1, 0, immediate);
}

// Of these four, only the mix reply is written into the model, by ApplyMix. The other three rows
// are NotApplied, so a window that wants those values must take them from WM_DSP_VALUE.
TAVRIN_RANGE_QUERY(Get_Input_Trim, DSP_INPUT_TRIM_CH)
TAVRIN_RANGE_QUERY(Get_Mute_Input_Ch, DSP_INPUT_CH_MUTE)
TAVRIN_RANGE_QUERY(Get_Phase_Input_Ch, INPUT_CH_PHASE)
TAVRIN_RANGE_QUERY(Get_Mix_Ch, DSP_MIX_CH)

bool DspDevice::Get_Input_EQ(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand) {
  DebugLog(L"Get_Input_EQ: scene(%d), source(%d), channel(%d), band(%d), band_end(%d)\n", scene, source, ch, firstBand,
           lastBand);
  // The bands come back as EqBandReply records that no applier stores; they reach windows only as
  // messages.
  return Query(CMD_DSP, DSP_INPUT_EQ_CH, {scene, source, ch, firstBand, lastBand}, kTimeoutNormal, {3, true});
}

bool DspDevice::Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t in_ch, uint8_t out_ch_x,
                                      uint8_t out_ch_y) {
  DebugLog(L"Get_Input_Mix_CH_Trim: scene(%d), source(%d), in_ch(%d), out_ch(%d), out_ch_end(%d)\n", scene, source,
           in_ch, out_ch_x, out_ch_y);
  // The five bytes match the header that Input_Mix_Trim_Ctrl writes, so query and setting address
  // the same cells. ApplyInputMixTrim stores the reply.
  return Query(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, {scene, source, in_ch, out_ch_x, out_ch_y}, kTimeoutNormal, {3, true});
}

bool DspDevice::Get_Input_Threshold(uint8_t scene, uint8_t source, bool immediate) {
  const uint8_t data[2] = {scene, source};
  DebugLog(L"Get_Input_Threshold: scene(%d), source(%d)\n", scene, source);
  // Uses SendCommand with OP_GET rather than Query, which lets the caller's immediate flag
  // through. The Outcome is reduced to a bool.
  return static_cast<bool>(SendCommand(CMD_DSP, DSP_INPUT_THRESHOLD, OP_GET, data, sizeof data, kTimeoutNormal, immediate));
}

bool DspDevice::Get_Input_Noise(uint8_t ch_x, uint8_t ch_y, bool immediate) {
  const uint8_t data[2] = {ch_x, ch_y};
  DebugLog(L"Get_Input_Noise: ch_x(%d), ch_y(%d)\n", ch_x, ch_y);
  return static_cast<bool>(SendCommand(CMD_DSP, INPUT_NOISE, OP_GET, data, sizeof data, kTimeoutNormal, immediate));
}

// --- routing ---

Outcome DspDevice::Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint16_t> masks,
                            bool immediate) {
  // A mask holds one bit per input, so more than 8 inputs need two bytes per output. This one flag
  // picks both the item size and the way the lambda writes it; the two must agree or the items
  // after the first would shift.
  const bool wide = mProfile.inputCount > 8;
  return SendRange(
      L"Mix_Ch_Ctrl", CMD_DSP, DSP_MIX_CH, scene, source, first, last, masks.size(), wide ? 2 : 1,
      [&](size_t i, uint8_t* out) {
        if (wide)
          wire::PutU16(out, masks[i]);
        else
          *out = static_cast<uint8_t>(masks[i]);
        // The log shows the full 16-bit mask even when only its low byte is sent: with 8 inputs or
        // fewer, 0x0103 goes out as 0x03.
        DebugLog(L"Mix_Ch_Ctrl: scene(%d), source(%d), output_channel(%d), input_ch(0x%x)\n", scene, source,
                 static_cast<int>(first + i), masks[i]);
      },
      immediate);
}

void DspDevice::Mix_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t type, bool immediate) {
  const uint8_t data[3] = {scene, source, type};
  DebugLog(L"Mix_Type_Ctrl: scene(%d), source(%d), type(%d)\n", scene, source, type);
  // The first two bytes, scene and source, are the target; the type after them is the value.
  SendSetting(CMD_DSP, MIX_TYPE, data, sizeof data, 2, immediate);
}

bool DspDevice::Get_Mix_Type(uint8_t scene, uint8_t source) {
  DebugLog(L"Get_Mix_Type: scene(%d), source(%d)\n", scene, source);
  return Query(CMD_DSP, MIX_TYPE, {scene, source}, kTimeoutNormal, {2, false});
}

// --- source and master ---

Outcome DspDevice::Source_Switch_Ctrl(uint8_t source, bool immediate) {
  DebugLog(L"Source_Switch_Ctrl: source(0x%x)\n", source);
  // A source change goes out as a plain OP_SET, not through SendSetting as volume and mute do.
  return SendCommand(CMD_DSP, DSP_SOURCE_SWITCH, OP_SET, &source, 1, kTimeoutNormal, immediate);
}

// The target length is 0 because the frame holds nothing but the value. The cast keeps the bit
// pattern, so -10 is sent as 0xF6.
Outcome DspDevice::Main_Volume_Ctrl(int8_t volume, bool immediate) {
  const uint8_t data = static_cast<uint8_t>(volume);
  return SendSetting(CMD_DSP, DSP_VOLUME, &data, 1, 0, immediate);
}

void DspDevice::Subwoofer_Volume_Ctrl(int8_t volume, bool immediate) {
  const uint8_t data = static_cast<uint8_t>(volume);
  SendSetting(CMD_DSP, DSP_SUBWOOFER_VOLUME, &data, 1, 0, immediate);
}

Outcome DspDevice::Mute_Ctrl(uint8_t mute, bool immediate) {
  // The pointer refers to this call's own parameter, so it must not be kept after SendSetting
  // returns.
  return SendSetting(CMD_DSP, DSP_MUTE, &mute, 1, 0, immediate);
}

void DspDevice::Sel_Remote_CH_Ctrl(uint16_t sel_ch, bool immediate) {
  uint8_t data[2];
  wire::PutU16(data, sel_ch);
  DebugLog(L"Sel_Remote_CH_Ctrl sel_ch(%d) \n", sel_ch);
  SendCommand(CMD_DSP, DSP_REMOTE_CH_SEL, OP_SET, data, sizeof data, kTimeoutNormal, immediate);
}

Outcome DspDevice::Factory_Preset_Ctrl(uint8_t mode) {
  DebugLog(L"Factory_Preset_Ctrl: mode(%d)\n", mode);
  // Runs through Exchange with the preset timeout and offers no immediate flag, as Setup_Mode_Ctrl
  // does.
  return Exchange(CMD_DSP, DSP_FAC_PRESET, OP_SET, &mode, 1, kTimeoutPreset);
}

Outcome DspDevice::Setup_Mode_Ctrl(uint8_t mode) {
  DebugLog(L"Setup_Mode_Ctrl: mode(%d)\n", mode);
  return Exchange(CMD_DSP, DSP_SETUP_MODE, OP_SET, &mode, 1, kTimeoutPreset);
}

bool DspDevice::Get_Source_Config() {
  DebugLog(L"Get_Source_Config\n");
  // This reply is NotPosted: ParseSourceConfig only logs it, so no window or model sees the
  // result.
  return Query(CMD_DSP, DSP_SOURCE_CONFIG, {}, kTimeoutShort);
}

bool DspDevice::Get_Source() {
  DebugLog(L"Get_Source\n");
  return Query(CMD_DSP, DSP_SOURCE_SWITCH, {});
}

bool DspDevice::Get_Main_Volume() {
  DebugLog(L"Get_Main_Volume\n");
  return Query(CMD_DSP, DSP_VOLUME, {});
}

bool DspDevice::Get_Subwoofer_Volume() {
  DebugLog(L"Get_Subwoofer_Volume\n");
  // Unlike the main volume, this reply has no applier, so the model does not follow it.
  return Query(CMD_DSP, DSP_SUBWOOFER_VOLUME, {});
}

bool DspDevice::Get_Mute() {
  DebugLog(L"Get_Mute\n");
  return Query(CMD_DSP, DSP_MUTE, {});
}

bool DspDevice::Get_Sel_Remote_CH() {
  DebugLog(L"Get_Sel_Remote_CH\n");
  return Query(CMD_DSP, DSP_REMOTE_CH_SEL, {});
}

bool DspDevice::Get_Factory_Preset() {
  DebugLog(L"Get_Factory_Preset\n");
  return Query(CMD_DSP, DSP_FAC_PRESET, {});
}

bool DspDevice::Get_Setup_Mode() {
  DebugLog(L"Get_Setup_Mode\n");
  return Query(CMD_DSP, DSP_SETUP_MODE, {});
}

}  // namespace device
