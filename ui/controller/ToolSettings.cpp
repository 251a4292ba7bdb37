// Settings of the installer's tool windows (KTV, the input noise threshold, the power-off delay):
// stored in the model, then queued for the processor, so that undo and A/B find them there.
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"

void EqualizerManager::SendKtv(int id) {
  if (id < 1 || id > tuning::kKtvParameterCount) return;
  const int v = Model().live.ktvValues[id];
  const auto byte = static_cast<uint8_t>(v);
  switch (id) {
    case 1:
      mLink.KTV_Mic_Vol_Ctrl(byte, false);
      break;
    case 2:
      mLink.KTV_Music_Vol_Ctrl(byte, false);
      break;
    case 3:
      mLink.KTV_Howling_Ctrl(byte, false);
      break;
    case 4:
      mLink.KTV_Echo_Level_Ctrl(byte, false);
      break;
    case 5:
      mLink.KTV_Echo_Delay_Ctrl(static_cast<uint16_t>(v), false);
      break;
    case 6:
      mLink.KTV_Reverb_Level_Ctrl(byte, false);
      break;
    case 7:
      mLink.KTV_Reverb_Time_Ctrl(byte, false);
      break;
    case 8:
      mLink.KTV_Voice_Changer_Ctrl(byte, false);
      break;
    case 9:
      mLink.KTV_Bass_Gain_Ctrl(static_cast<int8_t>(v), false);
      break;
    case 10:
      mLink.KTV_Treble_Gain_Ctrl(static_cast<int8_t>(v), false);
      break;
    default:
      break;
  }
}

void EqualizerManager::SetKtvValue(int id, int value) {
  if (id < 1 || id > tuning::kKtvParameterCount) return;
  Model().live.ktvValues[id] = value;
  SendKtv(id);
}

void EqualizerManager::SetNoiseThreshold(int value) {
  Model().live.inputThreshold = value;
  mLink.Input_Ch_Threshold_Ctrl(static_cast<int8_t>(value), false);
}

void EqualizerManager::SetPowerOffTime(int ms) {
  Model().live.powerOffTime = ms;
  mLink.Set_Power_Off_Time(static_cast<uint16_t>(ms), false);
}
