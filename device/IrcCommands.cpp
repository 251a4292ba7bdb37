// Auto-calibration: start and steer the processor's own measurement, then fetch its results.
#include "device/DspDevice.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {

// Starts and steers the processor's auto-calibration and requests its results by channel or band
// range. The getters return only whether the query succeeded; the measured values arrive
// separately through ParseIrcReply, which posts them to the calibration window as WM_IRC_VALUE.
// The setters return nothing, so their callers do not learn the outcome.
void DspDevice::IRC_Ctrl(uint8_t on, uint16_t ircch, uint8_t irc_eqmode, bool syncMode) {
  // The two zeros hold the place of ircch, which PutU16 writes over bytes 1 and 2.
  uint8_t data[4] = {on, 0, 0, irc_eqmode};
  wire::PutU16(data + 1, ircch);
  DebugLog(L"IRC_Ctrl: on(%d), ircch=0x%x, irc_eqmode = %d, syncMode(%d)\n", on, ircch, irc_eqmode, syncMode);
  SendCommand(CMD_DSP, DSP_IRC_CTRL, OP_SET, data, sizeof data, kTimeoutNormal, syncMode);
}

bool DspDevice::IRC_Get() {
  DebugLog(L"IRC_Get\n");
  return Query(CMD_DSP, DSP_IRC_CTRL, {});
}

// Defines a whole getter for one per-channel result. IRC_Get_Distance(0, 3) sends the bytes 0 and
// 3, and the reply repeats that range ahead of its items.
#define TAVRIN_IRC_RANGE(Op, sub)                                   \
  bool DspDevice::Op(uint8_t first, uint8_t last) {                 \
    DebugLog(L## #Op L" from ch(%d) to ch_end(%d)\n", first, last); \
    return Query(CMD_DSP, sub, {first, last});                      \
  }

TAVRIN_IRC_RANGE(IRC_Get_Distance, DSP_IRC_DISTANCE)
TAVRIN_IRC_RANGE(IRC_Get_Trim, IRC_CH_TRIM)
TAVRIN_IRC_RANGE(IRC_Get_Spk_Size, DSP_IRC_SPK_SIZE)
TAVRIN_IRC_RANGE(IRC_Get_Spk_Phase, DSP_IRC_SPK_PHASE)
TAVRIN_IRC_RANGE(IRC_Get_Spk_Level, DSP_IRC_SPK_LEVEL)
TAVRIN_IRC_RANGE(IRC_Get_Noise_Level, DSP_IRC_NOISE_LEVEL)

#undef TAVRIN_IRC_RANGE

bool DspDevice::IRC_Get_EQ(uint8_t ch, uint8_t firstBand, uint8_t lastBand) {
  DebugLog(L"IRC_Get_EQ ch(%d) from band(%d) to band_end(%d)\n", ch, firstBand, lastBand);
  // Here the channel leads and the range counts bands, so one call covers a single channel.
  return Query(CMD_DSP, DSP_IRC_EQ, {ch, firstBand, lastBand});
}

bool DspDevice::IRC_Get_Spectrum(uint8_t ch, uint8_t firstBand, uint8_t lastBand) {
  DebugLog(L"IRC_Get_Spectrum ch(%d) from band(%d) to band_end(%d)\n", ch, firstBand, lastBand);
  return Query(CMD_DSP, DSP_IRC_SPECTRUM, {ch, firstBand, lastBand});
}

bool DspDevice::IRC_Get_RTA() {
  DebugLog(L"IRC_Get_RTA\n");
  return Query(CMD_DSP, DSP_IRC_RTA, {});
}

void DspDevice::IRC_Set_Test_Mic(uint8_t on, bool immediate) {
  DebugLog(L"IRC_Set_Test_Mic: on(%d)\n", on);
  SendCommand(CMD_DSP, DSP_IRC_TEST_MIC, OP_SET, &on, 1, kTimeoutNormal, immediate);
}

void DspDevice::IRC_Sel_Test_Module(uint8_t Module, bool syncMode) {
  DebugLog(L"IRC_Sel_Test_Module: Module(0x%x), syncMode(%d)\n", Module, syncMode);
  SendCommand(CMD_DSP, DSP_IRC_TEST_MODULE, OP_SET, &Module, 1, kTimeoutNormal, syncMode);
}

}  // namespace device
