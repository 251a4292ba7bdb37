#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "device/CommandFrame.h"
#include "device/HidTransport.h"
#include "device/McuCommand.h"
#include "device/ReplyAssembler.h"
#include "platform/MessagePost.h"

namespace moodycamel {
template <typename T, size_t MAX_BLOCK_SIZE>
class ReaderWriterQueue;
}

namespace device {

// Constants of the supported model, set once by the tuning controller after building the link.
struct DeviceProfile {
  uint8_t model = 0x35;      // expected model byte (53)
  uint8_t outputCount = 8;   // output channels
  uint8_t inputCount = 6;    // input channels; mix masks are one byte wide up to 8 inputs
  uint8_t trimWidth = 0;     // 0: one signed byte per channel level
  uint8_t noiseRouting = 0;  // 0: input-noise replies go to the panel window
};

// Read timeouts of the command catalogue, in milliseconds.
inline constexpr uint32_t kTimeoutNormal = 10000;
inline constexpr uint32_t kTimeoutScene = 20000;
inline constexpr uint32_t kTimeoutFactoryDefault = 30000;
inline constexpr uint32_t kTimeoutPreset = 1000;
inline constexpr uint32_t kTimeoutShort = 500;

// The device link: one per run. Finds and opens the processor, frames and writes commands,
// reads and rebuilds reply frames and hands them to the reply parsers, and runs the sender
// thread that writes queued commands one at a time.
//
// Threads: the sender thread, worker threads making immediate exchanges and the UI thread
// (queueing, open, close) all use it. Writes are serialised by WRITE_ROPRT, whole exchanges
// (a write and the read belonging to it) by an exchange lock; closing while another thread
// waits in a read lets that read end before the transport is released.
class DspDevice {
 public:
  // A reply parser: gets the payload (sub-command, op type, data) of a frame that passed its
  // checksum. Runs on the thread that read the reply.
  using ReplyParser = std::function<void(const uint8_t* payload, size_t len)>;
  struct ReplyParsers {
    ReplyParser dsp;    // CMD_DSP
    ReplyParser flash;  // CMD_FLASH
    ReplyParser mcu;    // CMD_MCU
    ReplyParser ktv;    // CMD_KTV
  };

  explicit DspDevice(std::unique_ptr<HidTransport> transport);
  ~DspDevice();
  DspDevice(const DspDevice&) = delete;
  DspDevice& operator=(const DspDevice&) = delete;

  // --- transport ---
  void OpenHIDDevice();
  bool IsDeviceOpen() const { return mHidHandle.load(std::memory_order_acquire) != nullptr; }
  // With announce, tells the processor the PC leaves (PC_Connect 0) before closing.
  void CloseHIDDevice(bool announce);
  bool SendCtrlCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n);
  // Reads one input report into buf (at least 64 bytes) and assembles and dispatches it.
  bool ReadHIDData(uint8_t* buf, uint32_t timeoutMs);

  // The exchange every command performs: write, then read the reply with the given timeout
  // (no read when timeoutMs is 0), as one unit that no other exchange interleaves with.
  // Returns whether a reply report arrived (or, without a read, whether the write succeeded).
  bool Exchange(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n, uint32_t timeoutMs);

  // The two paths of a queueable command: immediate writes and reads on the calling thread with
  // timeoutMs; otherwise the command is queued for the sender thread, or dropped while the queue
  // is disabled.
  void SendCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n, uint32_t timeoutMs,
                   bool immediate);

  // --- queue ---
  void EnableCmdQueue() { mQueueEnabled.store(true, std::memory_order_release); }
  void DisableCmdQueue() { mQueueEnabled.store(false, std::memory_order_release); }
  bool IsCmdQueueEnabled() const { return mQueueEnabled.load(std::memory_order_acquire); }

  // --- receivers and profile ---
  void SetMainHwnd(platform::WindowHandle h) { mMainHwnd = h; }
  void SetSceneHwnd(platform::WindowHandle h) { mSceneHwnd = h; }
  void SetIrcHwnd(platform::WindowHandle h) { mIrcHwnd = h; }
  void SetPanelHwnd(platform::WindowHandle h) { mPanelHwnd = h; }
  platform::WindowHandle MainHwnd() const { return mMainHwnd; }
  platform::WindowHandle SceneHwnd() const { return mSceneHwnd; }
  platform::WindowHandle IrcHwnd() const { return mIrcHwnd; }
  platform::WindowHandle PanelHwnd() const { return mPanelHwnd; }
  void SetDeviceProfile(const DeviceProfile& profile) { mProfile = profile; }
  const DeviceProfile& GetDeviceProfile() const { return mProfile; }

  // Installs the reply parsers; set them before the first exchange.
  void SetReplyParsers(ReplyParsers parsers) { mParsers = std::move(parsers); }

  // Bytes returned by the last read, 0 after a failure.
  int LastReadCount() const { return mReadCount.load(std::memory_order_relaxed); }
  // The buffer the encoders and the sender thread read into.
  uint8_t* ReceiveBuffer() { return mReceiveBuffer.data(); }

  // Forgets bytes waiting in the receive ring and any half-built frame (the upgrade flow starts
  // each step from a clean ring).
  void ResetReceiveRing();

  HidTransport& Transport() { return *mTransport; }

 private:
  static constexpr size_t kRingSize = 1024;

  void McuCmdThread();
  void LogCommand(const McuCommand& cmd);
  void DispatchReply(uint8_t group, const uint8_t* payload, size_t len);
  void Assemble();

  std::unique_ptr<HidTransport> mTransport;
  // Set while the device is open; points at mTransport.
  std::atomic<HidTransport*> mHidHandle{nullptr};
  std::atomic<int> WRITE_ROPRT{0};
  std::atomic<int> mReadCount{0};

  // Readers and writers hold it shared while they use the transport; close takes it exclusive
  // so the transport is never closed under a read.
  std::shared_mutex mIoMutex;
  // One exchange at a time; recursive because an exchange is built from SendCtrlCommand and
  // ReadHIDData, which also guard themselves when called alone.
  std::recursive_mutex mExchangeMutex;
  std::mutex mOpenCloseMutex;

  std::array<uint8_t, kOutputReportSize> mReceiveBuffer{};
  std::array<uint8_t, kRingSize> mRing{};
  size_t mRingWrite = 0;
  size_t mRingRead = 0;
  ReplyAssembler mAssembler;
  ReplyParsers mParsers;

  std::atomic<platform::WindowHandle> mMainHwnd{0};
  std::atomic<platform::WindowHandle> mSceneHwnd{0};
  std::atomic<platform::WindowHandle> mIrcHwnd{0};
  std::atomic<platform::WindowHandle> mPanelHwnd{0};
  DeviceProfile mProfile;

  std::unique_ptr<moodycamel::ReaderWriterQueue<McuCommand, 512>> mQueue;
  std::atomic<bool> mRunning{true};
  std::atomic<bool> mQueueEnabled{false};
  std::thread mSenderThread;
};

}  // namespace device
