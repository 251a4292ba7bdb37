/*
 * SetInput lends a buffer, each Read advances a shared cursor through it, and Done tells when it
 * is used up; the other overrides leave that state alone.
 */
#pragma once

// A HID transport that answers reads with the fuzzer's bytes, one 64-byte input report at a time,
// and swallows writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/DspDevice.h"

class FuzzTransport : public device::HidTransport {
 public:
  // Only the pointer is kept, so the bytes must outlive the reads; calling again rewinds.
  void SetInput(const uint8_t* data, size_t size) {
    mData = data;
    mSize = size;
    mPos = 0;
  }
  bool Done() const { return mPos >= mSize; }

  bool Open(uint16_t, uint16_t) override { return true; }
  bool GetString(StringId, std::wstring& out) override {
    out = L"fuzz";
    return true;
  }
  bool SetNonBlocking(bool) override { return true; }
  int Write(const uint8_t*, size_t len) override { return static_cast<int>(len); }
  int Read(uint8_t* buf, size_t len, int) override {
    if (mPos >= mSize) return 0;
    // The last report may be short: 100 bytes read with len 64 give 64, 36, then 0.
    const size_t n = std::min({len, device::kInputReportSize, mSize - mPos});
    std::memcpy(buf, mData + mPos, n);
    mPos += n;
    return static_cast<int>(n);
  }
  std::wstring LastError() override { return L""; }
  void Close() override {}

 private:
  const uint8_t* mData = nullptr;
  size_t mSize = 0;
  size_t mPos = 0;
};
