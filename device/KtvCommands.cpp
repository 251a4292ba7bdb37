// Karaoke effects. The processor answers each query with a WM_KTV_VALUE reply.
#include "device/DspDevice.h"
#include "device/WireEncoding.h"

namespace device {

// The cast keeps the bit pattern, so a gain of -3 travels as 0xFD and ParseKtvReply turns it back
// with an int8_t cast. No range check happens here. The 0 counts target bytes: karaoke settings
// name no scene or channel.
#define TAVRIN_KTV_BYTE(Op, Type, sub)                                      \
  Outcome DspDevice::Op(Type value, bool immediate) {                              \
    const uint8_t data = static_cast<uint8_t>(value);                              \
    return SendSetting(CMD_KTV, sub, &data, 1, 0, immediate);                      \
  }
// Sends no data bytes. The returned bool is not the setting: the value comes later through
// ParseKtvReply.
#define TAVRIN_KTV_QUERY(Op, sub)   \
  bool DspDevice::Op() {            \
    return Query(CMD_KTV, sub, {}); \
  }

// Only the bass and treble gains are signed. Echo delay is not in this list because it needs two
// bytes.
TAVRIN_KTV_BYTE(KTV_Mic_Vol_Ctrl, uint8_t, KTV_MIC_VOL)
TAVRIN_KTV_BYTE(KTV_Music_Vol_Ctrl, uint8_t, KTV_MUSIC_VOL)
TAVRIN_KTV_BYTE(KTV_Howling_Ctrl, uint8_t, KTV_HOWLING)
TAVRIN_KTV_BYTE(KTV_Echo_Level_Ctrl, uint8_t, KTV_ECHO_LEVEL)
TAVRIN_KTV_BYTE(KTV_Reverb_Level_Ctrl, uint8_t, KTV_REVERB_LEVEL)
TAVRIN_KTV_BYTE(KTV_Reverb_Time_Ctrl, uint8_t, KTV_REVERB_TIME)
TAVRIN_KTV_BYTE(KTV_Voice_Changer_Ctrl, uint8_t, KTV_VOICE_CHANGER)
TAVRIN_KTV_BYTE(KTV_Bass_Gain_Ctrl, int8_t, KTV_BASS_GAIN)
TAVRIN_KTV_BYTE(KTV_Treble_Gain_Ctrl, int8_t, KTV_TREBLE_GAIN)

Outcome DspDevice::KTV_Echo_Delay_Ctrl(uint16_t value, bool immediate) {
  uint8_t data[2];
  // ParseKtvReply requires two bytes for this sub-command and decodes them with GetU16, so the
  // byte order must stay with the wire helpers.
  wire::PutU16(data, value);
  return SendSetting(CMD_KTV, KTV_ECHO_DELAY, data, sizeof data, 0, immediate);
}

TAVRIN_KTV_QUERY(Get_KTV_Mic_Vol, KTV_MIC_VOL)
TAVRIN_KTV_QUERY(Get_KTV_Music_Vol, KTV_MUSIC_VOL)
TAVRIN_KTV_QUERY(Get_KTV_Howling, KTV_HOWLING)
TAVRIN_KTV_QUERY(Get_KTV_Echo_Level, KTV_ECHO_LEVEL)
TAVRIN_KTV_QUERY(Get_KTV_Echo_Delay, KTV_ECHO_DELAY)
TAVRIN_KTV_QUERY(Get_KTV_Reverb_Level, KTV_REVERB_LEVEL)
TAVRIN_KTV_QUERY(Get_KTV_Reverb_Time, KTV_REVERB_TIME)
TAVRIN_KTV_QUERY(Get_KTV_Voice_Changer, KTV_VOICE_CHANGER)
TAVRIN_KTV_QUERY(Get_KTV_Low_Freq_Gain, KTV_BASS_GAIN)
TAVRIN_KTV_QUERY(Get_KTV_Treble_Gain, KTV_TREBLE_GAIN)

#undef TAVRIN_KTV_BYTE
#undef TAVRIN_KTV_QUERY

}  // namespace device
