#include "flows/HeadlessTuning.h"

#include "device/DspDevice.h"

namespace tuning {

HeadlessTuning::HeadlessTuning(device::DspDevice& link, platform::Dialogs* dialogs)
    : mLink(link), mSession(link, dialogs), mReceiver(mSession.Applier()) {
  mSession.SetOwner(mReceiver.Handle());
  mSession.SetReplyPump(&mReceiver);
  mLink.SetMainHwnd(mReceiver.Handle());
  mLink.SetSceneHwnd(mSceneAcks.Handle());
}

HeadlessTuning::~HeadlessTuning() {
  // The link outlives this object: it must not post to queues that are about to go.
  mLink.SetMainHwnd(0);
  mLink.SetSceneHwnd(0);
}

void HeadlessTuning::SetClock(const platform::Clock& clock) {
  mLink.SetClock(clock);
  mReceiver.SetClock(clock);
}

bool HeadlessTuning::TakeSceneAck(uint32_t id, int k) {
  bool found = false;
  platform::Message msg;
  while (mSceneAcks.Take(msg, 0))
    if (msg.id == id && static_cast<int>(msg.wParam) == k) found = true;
  return found;
}

}  // namespace tuning
