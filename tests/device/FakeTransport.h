#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "device/CommandFrame.h"
#include "device/HidTransport.h"

namespace testing_device {

using Report = std::vector<uint8_t>;

// An input report holding the given bytes, zero-filled to 64.
inline Report InputReport(std::initializer_list<uint8_t> bytes) {
  Report r(bytes);
  r.resize(device::kInputReportSize, 0);
  return r;
}

// A reply frame (AA 55 L group sub op data... checksum) as raw bytes.
inline Report ReplyFrame(uint8_t group, uint8_t sub, uint8_t op, std::vector<uint8_t> data) {
  Report r(data.size() + 7);
  device::WriteFrame(r.data(), group, sub, op, data.data(), data.size());
  return r;
}

// A scripted transport: records every written report, answers from a queue of input reports
// (or from a responder called for each write), and can hold writes to freeze the sender thread.
class FakeTransport : public device::HidTransport {
 public:
  // Which of the four descriptor strings can be read.
  std::array<bool, 4> stringsReadable{true, true, true, true};
  bool devicepresent = true;
  // Called for each written report; returns the input reports it causes.
  std::function<std::vector<Report>(const Report&)> responder;

  bool Open(uint16_t vid, uint16_t pid) override {
    std::lock_guard lock(mMutex);
    openedVid = vid;
    openedPid = pid;
    if (!devicepresent) return false;
    mOpen = true;
    ++openCount;
    return true;
  }
  bool GetString(StringId id, std::wstring& out) override {
    out = L"str";
    return stringsReadable[static_cast<size_t>(id)];
  }
  bool SetNonBlocking(bool nb) override {
    nonBlocking = nb;
    return true;
  }
  int Write(const uint8_t* report, size_t len) override {
    std::unique_lock lock(mMutex);
    mCond.wait(lock, [this] { return !mHoldWrites; });
    if (!mOpen || failWrites) return -1;
    Report r(report, report + len);
    writes.push_back(r);
    ++mWritesSinceRead;
    if (mWritesSinceRead > 1) interleaved = true;
    if (responder) {
      for (auto& in : responder(r)) mInput.push_back(std::move(in));
    }
    mCond.notify_all();
    return static_cast<int>(len);
  }
  int Read(uint8_t* buf, size_t len, int timeoutMs) override {
    std::unique_lock lock(mMutex);
    ++readCalls;
    mWritesSinceRead = 0;
    if (!mOpen) return -1;
    if (gone) return -1;
    if (!mCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return !mInput.empty() || !mOpen || gone; }))
      return 0;
    if (!mOpen || gone) return -1;
    Report r = std::move(mInput.front());
    mInput.pop_front();
    const size_t n = std::min(len, r.size());
    std::copy(r.begin(), r.begin() + static_cast<long>(n), buf);
    return static_cast<int>(n);
  }
  bool IsGone() const override { return gone; }
  std::wstring LastError() override { return L"fake write error"; }
  void Close() override {
    std::lock_guard lock(mMutex);
    mOpen = false;
    ++closeCount;
    mCond.notify_all();
  }

  void Push(Report r) {
    std::lock_guard lock(mMutex);
    mInput.push_back(std::move(r));
    mCond.notify_all();
  }
  void HoldWrites(bool hold) {
    std::lock_guard lock(mMutex);
    mHoldWrites = hold;
    mCond.notify_all();
  }
  void Vanish() {
    std::lock_guard lock(mMutex);
    gone = true;
    mCond.notify_all();
  }
  std::vector<Report> Writes() {
    std::lock_guard lock(mMutex);
    return writes;
  }
  size_t WriteCount() {
    std::lock_guard lock(mMutex);
    return writes.size();
  }

  uint16_t openedVid = 0, openedPid = 0;
  bool nonBlocking = false;
  bool failWrites = false;
  std::atomic<bool> gone{false};
  int openCount = 0, closeCount = 0;
  int readCalls = 0;
  // Set when two reports were written without a read between them.
  bool interleaved = false;

 private:
  std::mutex mMutex;
  std::condition_variable mCond;
  std::deque<Report> mInput;
  std::vector<Report> writes;
  bool mOpen = false;
  bool mHoldWrites = false;
  int mWritesSinceRead = 0;
};

}  // namespace testing_device

namespace testing_device {

// Lets a test keep the fake after the link that used it is gone.
class TransportRef : public device::HidTransport {
 public:
  explicit TransportRef(FakeTransport& fake) : mFake(fake) {}
  bool Open(uint16_t v, uint16_t p) override { return mFake.Open(v, p); }
  bool GetString(StringId id, std::wstring& out) override { return mFake.GetString(id, out); }
  bool SetNonBlocking(bool nb) override { return mFake.SetNonBlocking(nb); }
  int Write(const uint8_t* r, size_t n) override { return mFake.Write(r, n); }
  int Read(uint8_t* b, size_t n, int t) override { return mFake.Read(b, n, t); }
  bool IsGone() const override { return mFake.IsGone(); }
  std::wstring LastError() override { return mFake.LastError(); }
  void Close() override { mFake.Close(); }

 private:
  FakeTransport& mFake;
};

}  // namespace testing_device
