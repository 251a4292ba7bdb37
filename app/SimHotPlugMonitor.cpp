/*
 * Passes the virtual processor's plug changes on as arrival and removal events, and builds a
 * backend whose transport and monitors share that one processor.
 */
#include "app/SimHotPlugMonitor.h"

#include "device/CommandFrame.h"
#include "sim/SimTransport.h"
#include "sim/VirtualProcessor.h"

SimHotPlugMonitor::SimHotPlugMonitor(std::shared_ptr<sim::VirtualProcessor> processor)
    : mProcessor(std::move(processor)) {}

SimHotPlugMonitor::~SimHotPlugMonitor() {
  Stop();
}

bool SimHotPlugMonitor::Start(Sink sink) {
  std::lock_guard lock(mMutex);
  // A second Start succeeds but keeps the first sink; the new one is dropped until Stop has run.
  if (mSubscription >= 0) return true;
  const std::string path = platform::HidInterfacePath(device::kVendorId, device::kProductId, "sim");
  mSubscription = mProcessor->SubscribePlug(
      [sink = std::move(sink), path](bool plugged) { sink(plugged ? Event::Arrival : Event::Removal, path); });
  return true;
}

void SimHotPlugMonitor::Stop() {
  std::lock_guard lock(mMutex);
  // Lets the destructor follow an explicit Stop without unsubscribing twice.
  if (mSubscription < 0) return;
  mProcessor->UnsubscribePlug(mSubscription);
  mSubscription = -1;
}

DeviceBackend MakeSimBackend(std::shared_ptr<sim::VirtualProcessor> processor) {
  DeviceBackend b;
  b.transport = std::make_unique<sim::SimTransport>(processor);
  // The captured shared pointer keeps the processor alive as long as this factory exists.
  b.makeHotPlug = [processor](device::DspDevice&) -> std::unique_ptr<platform::HotPlugMonitor> {
    return std::make_unique<SimHotPlugMonitor>(processor);
  };
  return b;
}
