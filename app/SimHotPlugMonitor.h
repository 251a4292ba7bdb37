#pragma once

#include <memory>
#include <mutex>

#include "platform/HotPlugMonitor.h"
#include "ui/controller/DeviceBackend.h"

namespace sim {
class VirtualProcessor;
}

// The in-process virtual processor's plugging in and pulling out as hot-plug events.
class SimHotPlugMonitor : public platform::HotPlugMonitor {
 public:
  explicit SimHotPlugMonitor(std::shared_ptr<sim::VirtualProcessor> processor);
  ~SimHotPlugMonitor() override;

  bool Start(Sink sink) override;
  void Stop() override;

 private:
  std::shared_ptr<sim::VirtualProcessor> mProcessor;
  std::mutex mMutex;
  int mSubscription = -1;
};

// --device sim: the transport to the processor and hot-plug from its plugging.
DeviceBackend MakeSimBackend(std::shared_ptr<sim::VirtualProcessor> processor);
