#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "device/HidTransport.h"
#include "sim/VirtualProcessor.h"

namespace sim {

// The transport the host's device link is given for --device sim: the reports go straight to
// an in-process VirtualProcessor. Opening fails while the processor is unplugged; once it is
// pulled out, the transport is gone and reads and writes fail until it is opened again.
// Hot-plug: subscribe to the processor itself (VirtualProcessor::SubscribePlug).
class SimTransport : public device::HidTransport {
 public:
  explicit SimTransport(std::shared_ptr<VirtualProcessor> processor);
  ~SimTransport() override;

  bool Open(uint16_t vendorId, uint16_t productId) override;
  bool GetString(StringId id, std::wstring& out) override;
  bool SetNonBlocking(bool nonBlocking) override;
  int Write(const uint8_t* report, size_t len) override;
  int Read(uint8_t* buf, size_t len, int timeoutMs) override;
  bool IsGone() const override;
  std::wstring LastError() override;
  void Close() override;
  long HandleValue() const override;

  VirtualProcessor& Processor() { return *mProcessor; }

 private:
  std::shared_ptr<VirtualProcessor> mProcessor;
  std::atomic<uint64_t> mSession{0};
  std::atomic<bool> mNonBlocking{false};
  void SetError(const wchar_t* text);

  std::mutex mErrorMutex;
  std::wstring mLastError;
};

}  // namespace sim
