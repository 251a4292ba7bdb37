#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "device/HidTransport.h"

struct hid_device_;

namespace device {

// A real processor through hidapi (hidraw backend).
class HidApiTransport : public HidTransport {
 public:
  HidApiTransport() = default;
  ~HidApiTransport() override;

  bool Init() override;
  bool Open(uint16_t vendorId, uint16_t productId) override;
  bool GetString(StringId id, std::wstring& out) override;
  // The hidraw backend cannot ask for indexed strings.
  bool CanQueryString(StringId id) const override { return id != StringId::Indexed1; }
  bool SetNonBlocking(bool nonBlocking) override;
  int Write(const uint8_t* report, size_t len) override;
  int Read(uint8_t* buf, size_t len, int timeoutMs) override;
  std::wstring LastError() override;
  void Close() override;
  long HandleValue() const override;
  // After a failed read or write, asks the system whether the processor is still plugged in.
  bool IsGone() const override;
  std::string DeniedNode() const override { return mDeniedNode; }

  // The first of the device nodes that exists but cannot be opened for lack of permission;
  // empty when every node opens or is missing.
  static std::string FirstDeniedNode(const std::vector<std::string>& nodes);

 private:
  hid_device_* mDevice = nullptr;
  uint16_t mVendorId = 0;
  uint16_t mProductId = 0;
  std::string mDeniedNode;
  std::string mPath;  // the node opened
  mutable std::atomic<bool> mHadError{false};
  mutable std::atomic<bool> mGone{false};
};

}  // namespace device
