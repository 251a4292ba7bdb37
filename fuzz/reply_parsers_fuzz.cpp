// Arbitrary input reports through the reply assembler into every reply parser, with every
// receiver registered so that each record is posted, taken and freed.
//
// Input layout: byte 0 picks the device profile widths and noise routing, byte 1 the upgrade
// state the acknowledgements meet; the rest is cut into 64-byte input reports.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzTransport.h"
#include "device/DspDevice.h"
#include "device/ProtocolCodes.h"
#include "platform/MessagePost.h"

namespace {

struct Harness {
  Harness() {
    auto t = std::make_unique<FuzzTransport>();
    transport = t.get();
    link = std::make_unique<device::DspDevice>(std::move(t));
    link->OpenHIDDevice();
    link->SetMainHwnd(main.Handle());
    link->SetSceneHwnd(scene.Handle());
    link->SetIrcHwnd(irc.Handle());
    link->SetPanelHwnd(panel.Handle());
  }
  FuzzTransport* transport = nullptr;
  platform::MessageQueue main, scene, irc, panel;
  std::unique_ptr<device::DspDevice> link;
};

constexpr int kStates[] = {device::UPG_IDLE,
                           device::UPG_FILE_OK,
                           device::UPG_START,
                           device::UPG_SEND_BIN_DATA,
                           device::UPG_WAITING_BIN_DATA_ACK,
                           device::UPG_FINISH,
                           device::UPG_FAIL};

// Takes every posted message, freeing its record as a receiver would.
size_t DrainAll(Harness& h) {
  size_t taken = 0;
  platform::Message m;
  for (platform::MessageQueue* q : {&h.main, &h.scene, &h.irc, &h.panel}) {
    while (q->Take(m, 0)) ++taken;
  }
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  if (size < 2) return 0;
  device::DeviceProfile profile;
  profile.trimWidth = data[0] & 1;
  profile.inputCount = (data[0] & 2) ? 12 : 6;
  profile.noiseRouting = (data[0] >> 2) & 1;
  profile.outputCount = (data[0] & 8) ? 16 : 8;
  h.link->SetDeviceProfile(profile);
  h.link->SetUpgradeState(kStates[data[1] % (sizeof kStates / sizeof kStates[0])]);
  h.link->ResetReceiveRing();
  h.transport->SetInput(data + 2, size - 2);
  while (!h.transport->Done()) h.link->ReadHIDData(h.link->ReceiveBuffer(), 0);
  DrainAll(h);
  return 0;
}
