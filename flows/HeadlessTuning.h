#pragma once

#include <cstdint>

#include "platform/MessagePost.h"
#include "flows/HeadlessReceiver.h"
#include "flows/TuningSession.h"

namespace tuning {

// A TuningSession wired up for use without a window: its replies go to a HeadlessReceiver that
// applies them on the caller's thread, and the scene acknowledgements (which the desktop tool's
// scene window takes) wait in a queue of their own.
class HeadlessTuning {
 public:
  HeadlessTuning(device::DspDevice& link, platform::Dialogs* dialogs);
  ~HeadlessTuning();
  HeadlessTuning(const HeadlessTuning&) = delete;
  HeadlessTuning& operator=(const HeadlessTuning&) = delete;

  TuningSession& Session() { return mSession; }
  HeadlessReceiver& Receiver() { return mReceiver; }
  // Runs the link, the session and the receiver on this clock (see platform::Clock); it must
  // outlive their use of it.
  void SetClock(const platform::Clock& clock);

  // Whether the processor acknowledged the save (WM_SCENE_VALUE) or the delete
  // (WM_SCENE_DELETED) of scene k since the last call; other acknowledgements are dropped.
  bool TakeSceneAck(uint32_t id, int k);

 private:
  device::DspDevice& mLink;
  TuningSession mSession;
  HeadlessReceiver mReceiver;
  platform::MessageQueue mSceneAcks;
};

}  // namespace tuning
