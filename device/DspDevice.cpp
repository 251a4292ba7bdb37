#include "device/DspDevice.h"

#include <readerwriterqueue/readerwriterqueue.h>

#include <algorithm>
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
    : mTransport(std::move(transport)),
      // 511 commands fill the first block of 512 slots; more link in further blocks.
      mQueue(std::make_unique<moodycamel::ReaderWriterQueue<McuCommand, 512>>(511)) {
  mParsers = DefaultReplyParsers();
  mSenderThread = std::thread([this] { McuCmdThread(); });
}

DspDevice::ReplyParsers DspDevice::DefaultReplyParsers() {
  return {[this](const uint8_t* p, size_t n) { ParseDspReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseFlashReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseMcuReply(p, n); },
          [this](const uint8_t* p, size_t n) { ParseKtvReply(p, n); }};
}

DspDevice::~DspDevice() {
  mRunning.store(false, std::memory_order_release);
  if (mSenderThread.joinable()) mSenderThread.join();
  CloseHIDDevice(false);
}

void DspDevice::OpenHIDDevice() {
  std::lock_guard openClose(mOpenCloseMutex);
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
  mHidHandle.store(mTransport.get(), std::memory_order_release);
}

void DspDevice::CloseHIDDevice(bool announce) {
  std::lock_guard openClose(mOpenCloseMutex);
  if (!IsDeviceOpen()) return;
  if (announce) {
    const uint8_t off = 0x00;
    SendCtrlCommand(CMD_MCU, MCU_PC_CONNECT, OP_SET, &off, 1);
  }
  mHidHandle.store(nullptr, std::memory_order_release);
  {
    // Waits for a reader or writer still inside the transport; they notice the closed handle
    // within one read slice.
    std::unique_lock io(mIoMutex);
    mTransport->Close();
  }
  DebugLog(L"CloseHIDDevice!\n");
}

bool DspDevice::SendCtrlCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n) {
  if (!IsDeviceOpen()) return false;
  if (n > kMaxFrameData || (n > 0 && data == nullptr)) return false;

  // Waiting for the flag and taking it is one atomic step, so two writers never pass together.
  int expected = 0;
  while (!WRITE_ROPRT.compare_exchange_weak(expected, 1, std::memory_order_acq_rel)) {
    expected = 0;
    std::this_thread::yield();
  }
  struct ReleaseFlag {
    std::atomic<int>& flag;
    ~ReleaseFlag() { flag.store(0, std::memory_order_release); }
  } release{WRITE_ROPRT};

  LogTimeStamp();
  DebugLog(L"SendCtrlCommand\n");
  std::array<uint8_t, kOutputReportSize> report;
  BuildCommandReport(report, group, subcmd, optype, data, n);
  LogReportBytes(L"begain to write data to devices:\n", report.data(), report.size(), L"\n");
  DebugLog(L"set WRITE_ROPRT = TRUE\n");

  std::shared_lock io(mIoMutex);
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
  mLastReadTimeout.store(timeoutMs, std::memory_order_relaxed);
  const int64_t t0 = platform::Clock::NowMs();
  DebugLog(L"ReadHIDData timestart = %ld\n", static_cast<long>(t0));
  const auto deadline = std::chrono::steady_clock::now() + platform::Clock::ToReal(timeoutMs);

  int count = 0;
  for (;;) {
    std::shared_lock io(mIoMutex);
    HidTransport* handle = mHidHandle.load(std::memory_order_acquire);
    if (handle == nullptr) {
      DebugLog(L"mHidHandle is NULL\n");
      mReadCount.store(0, std::memory_order_relaxed);
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int slice = static_cast<int>(std::clamp<int64_t>(remaining.count(), 0, kReadSlice.count()));
    count = handle->Read(buf, kInputReportSize, slice);
    if (count > 0) break;
    const bool timeLeft = std::chrono::steady_clock::now() < deadline;
    if (count == 0) {
      if (timeLeft) continue;  // only this slice ran out
      break;
    }
    // An error: try again while the device stays open and time is left, unless it is gone for good.
    if (!timeLeft || handle->IsGone()) {
      count = 0;
      break;
    }
    io.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  DebugLog(L"ReadHIDData done timeend-timestart = %ld\n", static_cast<long>(platform::Clock::NowMs() - t0));
  DebugLog(L"ReadHIDData NumberOfBytesRead = %d\n", count);
  if (count <= 0) {
    mReadCount.store(0, std::memory_order_relaxed);
    return false;
  }
  mReadCount.store(count, std::memory_order_relaxed);

  const size_t n = std::min<size_t>(static_cast<size_t>(count), kInputReportSize);
  for (size_t i = 0; i < n; ++i) {
    if (!IsDeviceOpen()) {
      DebugLog(L"mHidHandle is NULL\n");
      return false;
    }
    mRing[mRingWrite] = buf[i];
    mRingWrite = (mRingWrite + 1) % kRingSize;
  }
  LogReportBytes(L"read data: ", buf, n, L"\n");
  Assemble();
  return true;
}

void DspDevice::Assemble() {
  while (mRingRead != mRingWrite && IsDeviceOpen()) {
    const uint8_t byte = mRing[mRingRead];
    mRingRead = (mRingRead + 1) % kRingSize;
    if (mAssembler.Feed(byte)) DispatchReply(mAssembler.Group(), mAssembler.Payload(), mAssembler.PayloadLen());
  }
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

bool DspDevice::Exchange(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                         uint32_t timeoutMs) {
  std::lock_guard exchange(mExchangeMutex);
  const bool written = SendCtrlCommand(group, subcmd, optype, data, n);
  if (timeoutMs == 0) return written;
  // The read follows even after a failed write: it reports the closed link or times out.
  return ReadHIDData(mReceiveBuffer.data(), timeoutMs);
}

bool DspDevice::SendCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                            uint32_t timeoutMs, bool immediate) {
  if (immediate) return Exchange(group, subcmd, optype, data, n, timeoutMs);
  if (!IsCmdQueueEnabled() || n > kMaxFrameData) return false;
  McuCommand cmd;
  cmd.mcmd = group;
  cmd.subcmd = subcmd;
  cmd.optype = optype;
  cmd.len = n;
  if (n > 0) std::copy(data, data + n, cmd.cmd_data.begin());
  return mQueue->enqueue(cmd);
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
  DebugLog(L"%ls", line.c_str());
}

void DspDevice::McuCmdThread() {
  DebugLog(L"McuCmdThread start\n");
  McuCommand cmd;
  while (mRunning.load(std::memory_order_acquire)) {
    if (!mQueue->try_dequeue(cmd)) {
      platform::Clock::SleepMs(5);
      continue;
    }
    LogCommand(cmd);
    std::lock_guard exchange(mExchangeMutex);
    SendCtrlCommand(cmd.mcmd, cmd.subcmd, cmd.optype, cmd.cmd_data.data(), cmd.len);
    ReadHIDData(mReceiveBuffer.data(), kTimeoutNormal);
  }
  // Whatever is still queued is logged and discarded, never sent.
  while (mQueue->try_dequeue(cmd)) LogCommand(cmd);
  DebugLog(L"McuCmdThread end\n");
}

}  // namespace device
