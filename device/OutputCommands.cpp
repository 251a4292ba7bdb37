// Output channel settings: crossovers, EQ bands, delay, trim, mute, phase, speaker type, solo,
// links, lock, PEQ reset and bypass, crossover Q-factor modes.
#include <array>

#include "device/CommandMacros.h"
#include "device/DspDevice.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {

// The wire order differs from the parameter order: type goes ahead of the frequency, and slope
// comes last.
Outcome DspDevice::Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t iFilter, uint16_t freq, uint8_t slope,
                            uint8_t type, bool immediate) {
  // The two zeros reserve bytes 5 and 6 for the frequency, which PutU16 fills next. Type sits at 4
  // and slope at 7, so moving a field also means moving the offset below.
  uint8_t data[8] = {scene, source, ch, iFilter, type, 0, 0, slope};
  wire::PutU16(data + 5, freq);
  DebugLog(L"Filter_Ctrl: scene(%d), source(%d), channel(%d), filter(%d), type(%d), freq(%d), slope(%d)\n", scene,
           source, ch, iFilter, type, freq, slope);
  // Target: scene, source, channel, filter.
  return SendSetting(CMD_DSP, DSP_FILTER_GET, data, sizeof data, 4, immediate);
}

Outcome DspDevice::EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t band, uint16_t freq, float Q, float gain,
                        bool immediate) {
  // The six bytes not listed start as zero and are then filled in: frequency at 4, Q at 6, gain at
  // 8. The first four name the band being set, which is what the 4 passed to SendSetting counts.
  uint8_t data[10] = {scene, source, ch, band};
  wire::PutU16(data + 4, freq);
  wire::EncodeEqQ(data + 6, Q);
  wire::EncodeEqGain(data + 8, gain);
  DebugLog(L"EQ_Ctrl: scene(%d), source(%d), channel(%d), band(%d), freq(%d), Q(%.2f), gain(%.1f)\n", scene, source, ch,
           band, freq, Q, gain);
  // Target: scene, source, channel, band.
  return SendSetting(CMD_DSP, DSP_EQ_CH, data, sizeof data, 4, immediate);
}

// Sets one delay per output, with delays[0] belonging to channel `first`. For first = 2, index 1
// is channel 3 and takes delays[1]. The span's size goes to SendRange along with the range,
// because indexing a span checks no bounds.
Outcome DspDevice::Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const float> delays,
                           bool immediate) {
  return SendRange(
      L"Delay_Ctrl", CMD_DSP, DSP_DELAY_CH, scene, source, first, last, delays.size(), 3,
      [&](size_t i, uint8_t* out) {
        // Writes into this channel's slot of the frame. The slot width is the 3 passed to
        // SendRange, so it must agree with what EncodeDelay writes.
        wire::EncodeDelay(out, delays[i]);
        DebugLog(L"Delay_Ctrl: scene(%d), channel(%d), delay(%.3f)\n", scene, static_cast<int>(first + i), delays[i]);
      },
      immediate);
}

// Works like Delay_Ctrl, but each trim is encoded into a single byte, hence the width of 1.
Outcome DspDevice::Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const float> trims,
                          bool immediate) {
  DebugLog(L"destch_x = %d, dest_chy = %d\n", first, last);
  return SendRange(
      L"Trim_Ctrl", CMD_DSP, DSP_TRIM_CH, scene, source, first, last, trims.size(), 1,
      [&](size_t i, uint8_t* out) {
        *out = wire::EncodeTrim(trims[i]);
        DebugLog(L"Trim_Ctrl: scene(%d), channel(%d), trim(%.2f)\n", scene, static_cast<int>(first + i), trims[i]);
      },
      immediate);
}

// These settings differ only in sub-command and log text. Each format string has three integer
// fields, in the order scene, channel, value; a new entry should keep that shape.
TAVRIN_BYTE_RANGE(Mute_Ch_Ctrl, DSP_MUTE_CH, L"Mute_Ch_Ctrl: scene(%d), channel(%d), mute(%d)\n")
TAVRIN_BYTE_RANGE(Phase_Ctrl, DSP_PHASE_CH, L"Phase_Ctrl: scene(%d), channel(%d), phase(%d)\n")
TAVRIN_BYTE_RANGE(CH_Type_Ctrl, DSP_CH_TYPE, L"CH_Type_Ctrl: scene(%d), channel(%d), type(%d)\n")
TAVRIN_BYTE_RANGE(PEQ_Bypass_Ctrl, DSP_EQ_BYPASS, L"PEQ_Bypass_Ctrl: scene(%d), channel(%d), bypass(%d)\n")
TAVRIN_BYTE_RANGE(Solo_Ctrl, DSP_CH_SOLO, L"Solo_Ctrl: scene(%d), channel(%d), solo(%d)\n")
TAVRIN_BYTE_RANGE(HPF_Q_Fact_Ctrl, DSP_HPF_Q_FACT_MODE, L"HPF_Q_Fact_Ctrl: scene(%d), channel(%d), mode(%d)\n")
TAVRIN_BYTE_RANGE(LPF_Q_Fact_Ctrl, DSP_LPF_Q_FACT_MODE, L"LPF_Q_Fact_Ctrl: scene(%d), channel(%d), mode(%d)\n")

Outcome DspDevice::CH_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate) {
  // The three link commands share SendLinkPairs and differ in log name and sub-command. This is
  // the one that hands the outcome back to its caller.
  return SendLinkPairs(L"CH_Link_Ctrl", DSP_CH_LINK, scene, link, pairs, immediate);
}

// The cast to void drops the outcome on purpose, so a caller cannot tell a refusal from an
// accepted link. CH_Delay_Link_Ctrl does the same.
void DspDevice::CH_Trim_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate) {
  (void)SendLinkPairs(L"CH_Trim_Link_Ctrl", DSP_CH_TRIM_LINK, scene, link, pairs, immediate);
}

void DspDevice::CH_Delay_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate) {
  (void)SendLinkPairs(L"CH_Delay_Link_Ctrl", DSP_CH_DELAY_LINK, scene, link, pairs, immediate);
}

// The lock covers a scene as a whole, so no source or channel is sent. Going through SendCommand
// directly means naming OP_SET and the timeout here.
Outcome DspDevice::CH_Lock_Ctrl(uint8_t scene, uint8_t lock, bool immediate) {
  const uint8_t data[2] = {scene, lock};
  return SendCommand(CMD_DSP, DSP_CH_LOCK, OP_SET, data, sizeof data, kTimeoutNormal, immediate);
}

void DspDevice::DSP_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t bypass, bool immediate) {
  // The processor bypasses all outputs together; the channel only tells the log who asked.
  const uint8_t data[3] = {scene, source, bypass};
  DebugLog(L"DSP_Bypass_Ctrl: scene(%d), source(%d), channel(%d), bypass(%d)\n", scene, source, channel, bypass);
  // The outcome is discarded, so a refused or unanswered bypass does not reach the caller.
  SendCommand(CMD_DSP, DSP_ALL_BYPASS, OP_SET, data, sizeof data, kTimeoutNormal, immediate);
}

// Takes a list of channels rather than a first and last, so they need not be adjacent. Channels
// {1, 4} give the data bytes scene, source, 2, 1, 4, which makes n = 5.
void DspDevice::PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, std::span<const uint8_t> channels, bool immediate) {
  const size_t n = 3 + channels.size();
  // Must come before the array is filled: the copy loop has no bound other than the channel count,
  // and data holds kMaxFrameData bytes. A list that is too long is dropped whole, not cut short.
  // An empty list passes and sends a count of 0.
  if (n > kMaxFrameData) {
    DebugLog(L"PEQ_Reset_Ctrl: %zu channels do not fit, not sent\n", channels.size());
    // The function returns nothing, so the log line is the only sign that the reset was not sent.
    return;
  }
  std::array<uint8_t, kMaxFrameData> data{};
  data[0] = scene;
  data[1] = source;
  data[2] = static_cast<uint8_t>(channels.size());
  DebugLog(L"PEQ_Reset_Ctrl: scene(%d), source(%d), ch_count(%d)\n", scene, source, static_cast<int>(channels.size()));
  for (size_t i = 0; i < channels.size(); ++i) {
    data[3 + i] = channels[i];
    DebugLog(L"PEQ_Reset_Ctrl: channel(%d)\n", channels[i]);
  }
  // Passes n rather than the array's size, so the unused zeros at the end stay out of the command.
  SendCommand(CMD_DSP, DSP_EQ_RESET, OP_SET, data.data(), static_cast<uint8_t>(n), kTimeoutNormal, immediate);
}

void DspDevice::Speaker_Config_Ctrl(uint8_t spk_cfg, bool immediate) {
  // The address of a by-value parameter is enough even for the queued path, because a McuCommand
  // carries its data bytes inside the record.
  SendCommand(CMD_DSP, DSP_SPK_CH_CONFIG, OP_SET, &spk_cfg, 1, kTimeoutNormal, immediate);
}

// --- queries ---

TAVRIN_RANGE_QUERY(Get_Filter, DSP_FILTER_GET)
TAVRIN_RANGE_QUERY(Get_Delay, DSP_DELAY_CH)
TAVRIN_RANGE_QUERY(Get_Trim, DSP_TRIM_CH)
TAVRIN_RANGE_QUERY(Get_Mute_Ch, DSP_MUTE_CH)
TAVRIN_RANGE_QUERY(Get_Phase, DSP_PHASE_CH)
TAVRIN_RANGE_QUERY(Get_CH_Type, DSP_CH_TYPE)
TAVRIN_RANGE_QUERY(Get_All_Bypass, DSP_ALL_BYPASS)
TAVRIN_RANGE_QUERY(Get_PEQ_Reset, DSP_EQ_RESET)
TAVRIN_RANGE_QUERY(Get_PEQ_Bypass, DSP_EQ_BYPASS)
TAVRIN_RANGE_QUERY(Get_Ch_Solo, DSP_CH_SOLO)
TAVRIN_RANGE_QUERY(Get_HPF_Q_Fact_Mode, DSP_HPF_Q_FACT_MODE)
TAVRIN_RANGE_QUERY(Get_LPF_Q_Fact_Mode, DSP_LPF_Q_FACT_MODE)

bool DspDevice::Get_EQ(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand) {
  DebugLog(L"Get_EQ: scene(%d), source(%d), channel(%d), band(%d), band_end(%d)\n", scene, source, ch, firstBand,
           lastBand);
  // Asks for a run of bands on one output, unlike the range queries above, which are all built
  // from one macro. The 3 matches the bytes ahead of the band pair: scene, source and channel.
  return Query(CMD_DSP, DSP_EQ_CH, {scene, source, ch, firstBand, lastBand}, kTimeoutNormal, {3, true});
}

bool DspDevice::Get_CH_Link(uint8_t scene) {
  DebugLog(L"Get_CH_Link: scene(%d)\n", scene);
  // The scene is the only data byte, matching the 1 here; there is no first and last pair as in
  // Get_EQ. The lock, trim link and delay link queries follow the same pattern.
  return Query(CMD_DSP, DSP_CH_LINK, {scene}, kTimeoutNormal, {1, false});
}

bool DspDevice::Get_CH_Lock(uint8_t scene) {
  DebugLog(L"Get_CH_Lock: scene(%d)\n", scene);
  return Query(CMD_DSP, DSP_CH_LOCK, {scene}, kTimeoutNormal, {1, false});
}

bool DspDevice::Get_CH_Trim_Link(uint8_t scene) {
  DebugLog(L"Get_CH_Trim_Link: scene(%d)\n", scene);
  return Query(CMD_DSP, DSP_CH_TRIM_LINK, {scene}, kTimeoutNormal, {1, false});
}

bool DspDevice::Get_CH_Delay_Link(uint8_t scene) {
  DebugLog(L"Get_CH_Delay_Link: scene(%d)\n", scene);
  return Query(CMD_DSP, DSP_CH_DELAY_LINK, {scene}, kTimeoutNormal, {1, false});
}

bool DspDevice::Get_Speaker_Config() {
  DebugLog(L"Get_Speaker_Config\n");
  // The speaker configuration belongs to no scene, so the query carries no data, just as
  // Speaker_Config_Ctrl sends the setting alone.
  return Query(CMD_DSP, DSP_SPK_CH_CONFIG, {});
}

}  // namespace device
