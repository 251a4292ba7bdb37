#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "device/CommandFrame.h"
#include "device/HidTransport.h"

namespace testsupport {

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
// (or from a responder called for each write), can hold writes to freeze a writer, fail reads,
// and lets a test wait for a reader or writer to arrive instead of sleeping.
class FakeTransport : public device::HidTransport {
 public:
  // Which of the four descriptor strings can be read, and which the transport can ask for at all.
  std::array<bool, 4> stringsReadable{true, true, true, true};
  std::array<bool, 4> stringsQueryable{true, true, true, true};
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
  bool CanQueryString(StringId id) const override { return stringsQueryable[static_cast<size_t>(id)]; }
  bool SetNonBlocking(bool nb) override {
    nonBlocking = nb;
    return true;
  }
  int Write(const uint8_t* report, size_t len) override {
    std::unique_lock lock(mMutex);
    Enter(lock);
    ++mWriteAttempts;
    mCond.notify_all();
    mCond.wait(lock, [this] { return !mHoldWrites; });
    struct Leave {
      FakeTransport& t;
      ~Leave() { t.mInside = false; }
    } leave{*this};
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
    Enter(lock);
    struct Leave {
      FakeTransport& t;
      ~Leave() { t.mInside = false; }
    } leave{*this};
    ++readCalls;
    mCond.notify_all();
    mWritesSinceRead = 0;
    if (!mOpen) return -1;
    if (gone) return -1;
    if (readErrors > 0) {
      --readErrors;
      return -1;
    }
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
    std::unique_lock lock(mMutex);
    // hidapi frees the handle here: nobody may be inside a read or write of it.
    if (mInside) overlapped = true;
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
  int ReadCalls() {
    std::lock_guard lock(mMutex);
    return readCalls;
  }
  // Waits until n reads have begun (the n-th may still be waiting for data).
  bool WaitForReads(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mMutex);
    return mCond.wait_for(lock, limit, [&] { return readCalls >= n; });
  }
  // Waits until n writes have been attempted (a held one counts once it is waiting).
  bool WaitForWriteAttempts(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mMutex);
    return mCond.wait_for(lock, limit, [&] { return mWriteAttempts >= n; });
  }
  bool WaitForWrites(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mMutex);
    return mCond.wait_for(lock, limit, [&] { return writes.size() >= n; });
  }

  uint16_t openedVid = 0, openedPid = 0;
  bool nonBlocking = false;
  bool failWrites = false;
  // The next this many reads fail with an error (before any data is looked at).
  int readErrors = 0;
  std::atomic<bool> gone{false};
  int openCount = 0, closeCount = 0;
  int readCalls = 0;
  // Set when two reports were written without a read between them.
  bool interleaved = false;
  // Set when two threads were inside the handle at once (a write during a read, a close during
  // either): what hidapi does not survive.
  bool overlapped = false;

 private:
  // Notes the caller inside the handle. The fake's own lock is released while a read waits, so
  // a second caller arriving then is seen here.
  void Enter(std::unique_lock<std::mutex>&) {
    if (mInside) overlapped = true;
    mInside = true;
  }

  std::mutex mMutex;
  std::condition_variable mCond;
  std::deque<Report> mInput;
  std::vector<Report> writes;
  bool mOpen = false;
  bool mHoldWrites = false;
  bool mInside = false;
  int mWritesSinceRead = 0;
  int mWriteAttempts = 0;
};

// Lets a test keep the fake after the link that used it is gone.
class TransportRef : public device::HidTransport {
 public:
  explicit TransportRef(FakeTransport& fake) : mFake(fake) {}
  bool Open(uint16_t v, uint16_t p) override { return mFake.Open(v, p); }
  bool GetString(StringId id, std::wstring& out) override { return mFake.GetString(id, out); }
  bool CanQueryString(StringId id) const override { return mFake.CanQueryString(id); }
  bool SetNonBlocking(bool nb) override { return mFake.SetNonBlocking(nb); }
  int Write(const uint8_t* r, size_t n) override { return mFake.Write(r, n); }
  int Read(uint8_t* b, size_t n, int t) override { return mFake.Read(b, n, t); }
  bool IsGone() const override { return mFake.IsGone(); }
  std::wstring LastError() override { return mFake.LastError(); }
  void Close() override { mFake.Close(); }

 private:
  FakeTransport& mFake;
};

}  // namespace testsupport
