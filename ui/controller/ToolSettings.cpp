// Settings of the installer's tool windows (KTV, the input noise threshold, the power-off delay):
// stored in the model, then queued for the processor, so that undo and A/B find them there.
#include "platform/DebugLog.h"
#include "ui/controller/EqualizerManager.h"

void EqualizerManager::SetKtvValue(int id, int value) {
  if (id < 1 || id > tuning::kKtvParameterCount) return;
  Model().live.ktvValues[id] = value;
  mSend.Ktv(Model().live, id);
}

void EqualizerManager::SetNoiseThreshold(int value) {
  Model().live.inputThreshold = value;
  mSend.NoiseThreshold(Model().live);
}

void EqualizerManager::SetPowerOffTime(int ms) {
  Model().live.powerOffTime = ms;
  mSend.PowerOffTime(Model().live);
}
