#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "device/HidTransport.h"

namespace device {

// A processor emulated by another process: a Unix-domain SOCK_SEQPACKET connection to PATH,
// one packet per report (65 bytes out, 64 bytes in). The emulator closing the connection is
// the device being pulled out.
class SocketTransport : public HidTransport {
 public:
  explicit SocketTransport(std::string path);
  ~SocketTransport() override;

  bool Open(uint16_t vendorId, uint16_t productId) override;
  bool GetString(StringId id, std::wstring& out) override;
  bool SetNonBlocking(bool) override { return mFd.load() >= 0; }
  int Write(const uint8_t* report, size_t len) override;
  int Read(uint8_t* buf, size_t len, int timeoutMs) override;
  // Also true once the emulator hung up while nothing was being read.
  bool IsGone() const override;
  std::wstring LastError() override;
  void Close() override;
  long HandleValue() const override { return mFd.load(); }

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
  std::atomic<int> mFd{-1};
  std::atomic<bool> mGone{false};
  // Written by reads and writes, copied by LastError from whichever thread logs the failure.
  std::mutex mErrorMutex;
  std::wstring mError;
  void SetError(std::wstring text);
};

}  // namespace device
