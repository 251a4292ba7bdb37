#include "device/DspDevice.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <string>

#include "device/LinkLog.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"

namespace device {
namespace {

// A blocked read looks up every slice whether the device was closed meanwhile, so a close
// never waits longer than this for a reader to let go of the transport.
constexpr auto kReadSlice = std::chrono::milliseconds(20);

}  // namespace

DspDevice::DspDevice(std::unique_ptr<HidTransport> transport)
    : mTransport(std::move(transport)), mClock(&platform::Clock::Process()) {
  mParsers = DefaultReplyParsers();
  SetSenderState(SenderState::Running);
  mSenderThread = std::thread([this] { McuCmdThread(); });
}

DspDevice::ReplyParsers DspDevice::DefaultReplyParsers() {
  return {[this](const uint8_t* p, size_t n) { ParseDspReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseFlashReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseMcuReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseKtvReply(p, n); }};
}

DspDevice::~DspDevice() {
  {
    std::lock_guard lock(mSenderMutex);
    mSenderState = SenderState::Stopping;
  }
  mSenderCv.notify_all();
  // Ends a read in flight (a silent processor would otherwise hold the join for its timeout).
  mStopRequested.store(true, std::memory_order_release);
  if (mSenderThread.joinable()) mSenderThread.join();
  mStopRequested.store(false, std::memory_order_release);
  CloseHIDDevice(false);
}

void DspDevice::OpenHIDDevice() {
  std::lock_guard exchange(mExchangeMutex);
  if (IsDeviceOpen() || !mTransport) return;
  if (!mTransport->Init()) return;
  if (!mTransport->Open(kVendorId, kProductId)) {
    DebugLog(L"unable to open device\n");
    return;
  }

  struct StringQuery {
    HidTransport::StringId id;
    const wchar_t* failure;
  };
  static constexpr StringQuery kQueries[] = {
      {HidTransport::StringId::Manufacturer, L"Unable to read manufacturer string\n"},
      {HidTransport::StringId::Product, L"Unable to read product string\n"},
      {HidTransport::StringId::SerialNumber, L"Unable to read serial number string\n"},
      {HidTransport::StringId::Indexed1, L"Unable to read indexed string 1\n"},
  };
  std::wstring strings[4];
  int failures = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (!mTransport->CanQueryString(kQueries[i].id)) {
      // Nothing the device did wrong, so it does not count against it.
      strings[i] = L"(not available on this system)";
      continue;
    }
    if (!mTransport->GetString(kQueries[i].id, strings[i])) {
      DebugLog(L"%ls", kQueries[i].failure);
      strings[i].clear();
      ++failures;
    }
    if (strings[i].size() > 254) strings[i].resize(254);  // the strings are read into 255 characters
  }
  DebugLog(L"Manufacturer String: %ls\n", strings[0].c_str());
  DebugLog(L"Product String: %ls\n", strings[1].c_str());
  DebugLog(L"Serial Number String: (%d) %ls\n", strings[2].empty() ? 0 : static_cast<int>(strings[2][0]),
           strings[2].c_str());
  DebugLog(L"Indexed String 1: %ls\n", strings[3].c_str());

  if (failures >= 3) {
    DebugLog(L"read HID info error, unable open device correctly\n");
    mTransport->Close();
    return;
  }
  mTransport->SetNonBlocking(true);
  // A reply cut short by an unplug must not swallow the first reply of the new connection.
  mRingRead = mRingWrite = 0;
  mAssembler.Reset();
  mHidHandle.store(mTransport.get(), std::memory_order_release);
}

void DspDevice::CloseHIDDevice(bool announce) {
  if (!IsDeviceOpen()) return;
  // A read in flight gives up within one slice and lets go of the lock.
  mCloseRequested.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard exchange(mExchangeMutex);
  mCloseRequested.fetch_sub(1, std::memory_order_acq_rel);
  if (!IsDeviceOpen()) return;
  if (announce) {
    const uint8_t off = 0x00;
    DebugLog(L"PC_Connect = %d\n", off);
    WriteLocked(CMD_MCU, MCU_PC_CONNECT, OP_SET, &off, 1);
  }
  mHidHandle.store(nullptr, std::memory_order_release);
  mTransport->Close();
  DebugLog(L"CloseHIDDevice!\n");
}

bool DspDevice::SendCtrlCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n) {
  if (!IsDeviceOpen()) return false;
  std::lock_guard exchange(mExchangeMutex);
  return WriteLocked(group, subcmd, optype, data, n);
}

bool DspDevice::WriteLocked(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n) {
  if (!IsDeviceOpen()) return false;
  if (n > kMaxFrameData || (n > 0 && data == nullptr)) return false;

  LogTimeStamp();
  DebugLog(L"SendCtrlCommand\n");
  std::array<uint8_t, kOutputReportSize> report;
  BuildCommandReport(report, group, subcmd, optype, data, n);
  LogReportBytes(L"begain to write data to devices:\n", report.data(), report.size(), L"\n");
  // The write-in-progress flag of old is the exchange lock held here; its log line stays, since
  // people reading logs look for it.
  DebugLog(L"set WRITE_ROPRT = TRUE\n");

  HidTransport* handle = mHidHandle.load(std::memory_order_acquire);
  if (handle == nullptr) {
    DebugLog(L"mHidHandle is NULL, can't send cmd\n");
    return false;
  }
  const int written = handle->Write(report.data(), report.size());
  if (written < 0) {
    const std::wstring error = handle->LastError();
    DebugLog(L"Write HidDeviceObject = %ld errot = %ls\n", handle->HandleValue(), error.c_str());
    return false;
  }
  DebugLog(L"write data ok! HidDeviceObject = %ld\n", handle->HandleValue());
  LogTimeStamp();
  return true;
}

bool DspDevice::ReadHIDData(uint8_t* buf, uint32_t timeoutMs) {
  std::lock_guard exchange(mExchangeMutex);
  return ReadLocked(buf, timeoutMs);
}

bool DspDevice::ReadOneReport(uint8_t* buf, std::chrono::steady_clock::time_point deadline, int& count) {
  count = 0;
  for (;;) {
    HidTransport* handle = mHidHandle.load(std::memory_order_acquire);
    if (handle == nullptr) {
      DebugLog(L"mHidHandle is NULL\n");
      return false;
    }
    if (ReadAbandoned()) return false;
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int slice = static_cast<int>(std::clamp<int64_t>(remaining.count(), 0, kReadSlice.count()));
    count = handle->Read(buf, kInputReportSize, slice);
    if (count > 0) return true;
    const bool timeLeft = std::chrono::steady_clock::now() < deadline;
    if (!timeLeft) break;
    if (count == 0) continue;  // only this slice ran out
    // An error: try again while the device stays open and time is left, unless it is gone for good.
    if (handle->IsGone()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  count = 0;
  return false;
}

bool DspDevice::ReadLocked(uint8_t* buf, uint32_t timeoutMs) {
  mLastReadTimeout.store(timeoutMs, std::memory_order_relaxed);
  const int64_t t0 = GetClock().NowMs();
  DebugLog(L"ReadHIDData timestart = %ld\n", static_cast<long>(t0));
  const auto deadline = std::chrono::steady_clock::now() + GetClock().ToReal(timeoutMs);

  bool any = false;
  int total = 0;
  for (;;) {
    int count = 0;
    const bool got = ReadOneReport(buf, deadline, count);
    if (!any) {
      DebugLog(L"ReadHIDData done timeend-timestart = %ld\n", static_cast<long>(GetClock().NowMs() - t0));
      DebugLog(L"ReadHIDData NumberOfBytesRead = %d\n", count);
    }
    if (!got) break;
    any = true;
    total += count;
    const size_t n = std::min<size_t>(static_cast<size_t>(count), kInputReportSize);
    if (!IsDeviceOpen()) {
      DebugLog(L"mHidHandle is NULL\n");
      mReadCount.store(0, std::memory_order_relaxed);
      return false;
    }
    // The log shows the report as it came, except the secret bytes of a password frame, which
    // are found by the assembler's own state so that a frame begun in an earlier report is
    // masked too.
    LogReceivedBytes(L"read data: ", buf, n, L"\n", mAssembler);
    for (size_t i = 0; i < n; ++i) {
      mRing[mRingWrite] = buf[i];
      mRingWrite = (mRingWrite + 1) % kRingSize;
    }
    Assemble();
    // A frame begun in this report continues in the next one; an awaited reply not yet here (a
    // stale reply came first, or its frame was dropped) is waited for until the timeout.
    const bool midFrame = mAssembler.State() != 0;
    const bool awaiting = mAwaited.active && !mAwaited.answered;
    if (!midFrame && !awaiting) break;
    if (midFrame) DebugLog(L"ReadHIDData frame continues in the next report\n");
  }
  if (!any) {
    mReadCount.store(0, std::memory_order_relaxed);
    return false;
  }
  mReadCount.store(total, std::memory_order_relaxed);
  return true;
}

void DspDevice::Assemble() {
  while (mRingRead != mRingWrite && IsDeviceOpen()) {
    const uint8_t byte = mRing[mRingRead];
    mRingRead = (mRingRead + 1) % kRingSize;
    if (mAssembler.Feed(byte)) {
      NoteReply(mAssembler.Group(), mAssembler.Payload(), mAssembler.PayloadLen());
      DispatchReply(mAssembler.Group(), mAssembler.Payload(), mAssembler.PayloadLen());
    }
  }
}

void DspDevice::NoteReply(uint8_t group, const uint8_t* payload, size_t len) {
  Awaited& a = mAwaited;
  if (!a.active || a.answered || len < 2 || group != a.group || payload[0] != a.sub) return;
  const uint8_t* d = payload + 2;
  const size_t n = len - 2;
  // An acknowledgement that is not ACK_READY ends the wait as well: the processor has answered,
  // and what it said is that it did not do it.
  if (payload[1] == OP_ACK && n >= 1 && d[0] != ACK_READY) {
    a.answered = true;
    a.refused = true;
    a.ack = d[0];
    return;
  }
  const size_t prefix = a.match.prefixLen;
  if (n < prefix || !std::equal(d, d + prefix, a.request.begin())) return;
  if (!a.match.range) {
    a.answered = true;
    return;
  }
  if (n < prefix + 2 || a.requestLen < prefix + 2) return;
  const int first = d[prefix], last = d[prefix + 1];
  const int wantLast = a.request[prefix + 1];
  // Portions arrive in order; one that does not continue where the last ended leaves a gap.
  if (first != a.nextFirst || last < first || last > wantLast) return;
  a.nextFirst = last + 1;
  if (last == wantLast) a.answered = true;
}

void DspDevice::DispatchReply(uint8_t group, const uint8_t* payload, size_t len) {
  const ReplyParser* parser = nullptr;
  switch (group) {
    case CMD_DSP:
      parser = &mParsers.dsp;
      break;
    case CMD_FLASH:
      parser = &mParsers.flash;
      break;
    case CMD_MCU:
      parser = &mParsers.mcu;
      break;
    case CMD_KTV:
      parser = &mParsers.ktv;
      break;
    default:
      return;
  }
  if (*parser) (*parser)(payload, len);
}

void DspDevice::ResetReceiveRing() {
  std::lock_guard exchange(mExchangeMutex);
  mRingRead = mRingWrite = 0;
  mAssembler.Reset();
}

Outcome DspDevice::Exchange(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                            uint32_t timeoutMs, ReplyMatch match) {
  std::lock_guard exchange(mExchangeMutex);
  const bool written = WriteLocked(group, subcmd, optype, data, n);
  if (timeoutMs == 0) return written ? Outcome::Answered() : Outcome::NotAnswered();
  mAwaited = Awaited{};
  mAwaited.active = true;
  mAwaited.group = group;
  mAwaited.sub = subcmd;
  mAwaited.match = match;
  mAwaited.requestLen = n;
  if (n > 0 && data != nullptr) std::copy(data, data + std::min<size_t>(n, kMaxFrameData), mAwaited.request.begin());
  if (match.range && n >= match.prefixLen + 2u) mAwaited.nextFirst = data[match.prefixLen];
  // The read follows even after a failed write: it reports the closed link or times out.
  ReadLocked(mReceiveBuffer.data(), timeoutMs);
  const Awaited done = mAwaited;
  mAwaited = Awaited{};
  if (done.refused) {
    DebugLog(L"group 0x%02x subcmd 0x%02x refused: ack 0x%02x\n", group, subcmd, done.ack);
    return Outcome::Refused(done.ack);
  }
  if (!done.answered) {
    DebugLog(L"no whole reply to group 0x%02x subcmd 0x%02x\n", group, subcmd);
    return Outcome::NotAnswered();
  }
  return Outcome::Answered();
}

Outcome DspDevice::SendCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                               uint32_t timeoutMs, bool immediate) {
  if (immediate) return Exchange(group, subcmd, optype, data, n, timeoutMs);
  return Enqueue(group, subcmd, optype, data, n, CommandQueue::kNotASetting);
}

Outcome DspDevice::SendSetting(uint8_t group, uint8_t subcmd, const uint8_t* data, uint8_t n, uint8_t keyBytes,
                               bool immediate) {
  if (immediate) return Exchange(group, subcmd, OP_SET, data, n, kTimeoutNormal);
  return Enqueue(group, subcmd, OP_SET, data, n, std::min(keyBytes, n));
}

Outcome DspDevice::Enqueue(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                           int keyBytes) {
  if (!IsCmdQueueEnabled() || n > kMaxFrameData) return Outcome::NotAnswered();
#ifndef NDEBUG
  // One producer: commands are made on the UI thread, and the order between two threads queueing
  // at once would be nobody's.
  std::thread::id none{};
  const std::thread::id self = std::this_thread::get_id();
  if (!mProducer.compare_exchange_strong(none, self)) assert(none == self && "the command queue has one producer");
#endif
  CommandQueue::Entry e;
  e.cmd.mcmd = group;
  e.cmd.subcmd = subcmd;
  e.cmd.optype = optype;
  e.cmd.len = n;
  if (n > 0) std::copy(data, data + n, e.cmd.cmd_data.begin());
  e.generation = mQueueGeneration.load(std::memory_order_acquire);
  e.keyBytes = keyBytes;
  {
    // Counted before it can be taken, so that the sender's CommandDone never runs ahead.
    std::lock_guard lock(mSenderMutex);
    ++mPendingCommands;
  }
  // A value that replaced a waiting one of its target leaves the count as it was.
  if (mQueue.Push(e)) CommandDone();
  mSenderCv.notify_all();
  return Outcome::Queued();
}

void DspDevice::DisableCmdQueue() {
  mQueueEnabled.store(false, std::memory_order_release);
  mQueueGeneration.fetch_add(1, std::memory_order_acq_rel);
  // Whoever queues after the next enable may be another thread; the rule is one at a time.
  mProducer.store(std::thread::id{}, std::memory_order_release);
}

DspDevice::SenderState DspDevice::GetSenderState() const {
  std::lock_guard lock(mSenderMutex);
  return mSenderState;
}

void DspDevice::SetSenderState(SenderState state) {
  {
    std::lock_guard lock(mSenderMutex);
    // Stopping is final until the thread ends; only Stopped may follow it.
    if (mSenderState == SenderState::Stopping && state != SenderState::Stopped) return;
    mSenderState = state;
  }
  mSenderCv.notify_all();
}

bool DspDevice::WaitForSenderState(SenderState state, std::chrono::milliseconds limit) {
  std::unique_lock lock(mSenderMutex);
  return mSenderCv.wait_for(lock, limit, [&] { return mSenderState == state; });
}

bool DspDevice::WaitForQueueIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mSenderMutex);
  return mSenderCv.wait_for(lock, limit, [&] { return mPendingCommands == 0; });
}

void DspDevice::CommandDone() {
  {
    std::lock_guard lock(mSenderMutex);
    if (mPendingCommands > 0) --mPendingCommands;
  }
  mSenderCv.notify_all();
}

void DspDevice::LogCommand(const McuCommand& cmd) {
  if (!platform::DebugLogEnabled()) return;
  std::wstring line;
  wchar_t part[64];
  std::swprintf(part, 64, L"get mcmd 0x%02x subcmd 0x%02x optype 0x%02x len 0x%02x ", cmd.mcmd, cmd.subcmd, cmd.optype,
                cmd.len);
  line += part;
  for (size_t i = 0; i < cmd.len; ++i) {
    std::swprintf(part, 64, L"cmd_data[%zu](0x%02x) ", i, cmd.cmd_data[i]);
    line += part;
  }
  line += L"\n";
  LogLongLine(line);
}

void DspDevice::McuCmdThread() {
  DebugLog(L"McuCmdThread start\n");
  CommandQueue::Entry q;
  for (;;) {
    const SenderState state = GetSenderState();
    if (state == SenderState::Stopping) break;
    if (!mQueue.TryPop(q)) {
      if (state == SenderState::Draining) SetSenderState(SenderState::Running);
      // A queued command wakes the sender at once, so an edit reaches the processor without
      // waiting out a poll; the limit only guards against a missed wake-up.
      std::unique_lock lock(mSenderMutex);
      mSenderCv.wait_for(lock, std::chrono::milliseconds(5),
                         [this] { return mSenderState == SenderState::Stopping || mPendingCommands > 0; });
      continue;
    }
    LogCommand(q.cmd);
    if (q.generation != mQueueGeneration.load(std::memory_order_acquire)) {
      // Queued before the queue was disabled: dropped unsent.
      SetSenderState(SenderState::Draining);
      DebugLog(L"not sent: the queue was disabled\n");
      mQueuedFailures.fetch_add(1, std::memory_order_release);
      CommandDone();
      continue;
    }
    // Nobody waits for a queued edit's outcome: the exchange logs a refusal or a missing reply.
    // It is counted when it fails, for those who sent a batch and want to know.
    if (!Exchange(q.cmd.mcmd, q.cmd.subcmd, q.cmd.optype, q.cmd.cmd_data.data(), q.cmd.len, kTimeoutNormal).IsAnswered())
      mQueuedFailures.fetch_add(1, std::memory_order_release);
    CommandDone();
  }
  // Whatever is still queued is logged and discarded, never sent.
  while (mQueue.TryPop(q)) {
    LogCommand(q.cmd);
    mQueuedFailures.fetch_add(1, std::memory_order_release);
    CommandDone();
  }
  DebugLog(L"McuCmdThread end\n");
  SetSenderState(SenderState::Stopped);
}

}  // namespace device
