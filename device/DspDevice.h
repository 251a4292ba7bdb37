#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "device/CommandFrame.h"
#include "device/CommandQueue.h"
#include "device/HidTransport.h"
#include "device/McuCommand.h"
#include "device/Outcome.h"
#include "device/ProtocolCodes.h"
#include "device/ReplyAssembler.h"
#include "platform/MessagePost.h"

namespace platform {
class Clock;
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

// One (from, to) channel pair of a link command.
struct ChannelPair {
  uint8_t from = 0;
  uint8_t to = 0;
};

// What a command's reply must be for the exchange to count as answered: a whole frame with a
// good checksum of the command's group and sub-command that echoes the first prefixLen bytes
// of the request; with range, the two bytes after the prefix are a first..last range that the
// reply's portions must cover in order.
struct ReplyMatch {
  uint8_t prefixLen = 0;
  bool range = false;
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
// (queueing, open, close) all use it. One lock, mExchangeMutex, owns the transport: every write,
// every read, every exchange (a write and the read belonging to it), open and close take it, so
// only one thread at a time ever touches the device handle. Reads wait in short slices and end
// early when a close or the shutdown asks for the lock. The sender thread's life is one explicit
// state (SenderState) that callers can wait on.
class DspDevice {
 public:
  // The sender thread: Stopped before it runs and after it ended; Running while it takes queued
  // commands; Draining while it throws away what was queued before DisableCmdQueue; Stopping once
  // the link is being destroyed (the rest of the queue is logged and discarded).
  enum class SenderState { Stopped, Running, Draining, Stopping };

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
  // True while the link is open on a device that can still be talked to. A device its transport
  // knows to be gone (pulled out, emulator ended) leaves the link open until its owner closes it,
  // but nothing gets through any more.
  bool IsDeviceReachable() const {
    const HidTransport* handle = mHidHandle.load(std::memory_order_acquire);
    return handle != nullptr && !handle->IsGone();
  }
  // With announce, tells the processor the PC leaves (PC_Connect 0) before closing.
  void CloseHIDDevice(bool announce);
  bool SendCtrlCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n);
  // Reads one input report into buf (at least 64 bytes) and assembles and dispatches it.
  bool ReadHIDData(uint8_t* buf, uint32_t timeoutMs);

  // The exchange every command performs: write, then read the reply with the given timeout
  // (no read when timeoutMs is 0), as one unit that no other exchange interleaves with.
  // Answered when the reply frame asked for arrived (without a read: when the write succeeded),
  // refused when it was an acknowledgement other than ACK_READY (its code in the outcome), not
  // answered otherwise. The read goes on over further reports until the reply frame the command asked for has
  // arrived whole (see ReplyMatch) or the timeout has passed: a reply split over two reports is
  // finished within its own exchange, and a corrupted reply is not taken for an answer.
  Outcome Exchange(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                   uint32_t timeoutMs, ReplyMatch match = {});

  // The two paths of a queueable command: immediate writes and reads on the calling thread with
  // timeoutMs; otherwise the command is queued for the sender thread, or dropped while the queue
  // is disabled.
  // Returns the exchange's outcome on the immediate path; otherwise Queued, or NotAnswered when
  // the command was dropped.
  Outcome SendCommand(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n,
                      uint32_t timeoutMs, bool immediate);
  // SendCommand for a setting: the data's first keyBytes bytes name its target (scene, source,
  // channel, band...), and a queued setting replaces the one of the same target still waiting
  // (see CommandQueue).
  Outcome SendSetting(uint8_t group, uint8_t subcmd, const uint8_t* data, uint8_t n, uint8_t keyBytes, bool immediate);

  // --- command catalogue ---
  // Conventions: scene 0 is the live settings, 1 and up a stored scene; source 0 for the output
  // settings of this model; channels are 0-based; a range runs from first to last inclusive and
  // its span holds one value per channel of the range, the first channel's value first. A range
  // that is empty, lacks values or does not fit one frame is refused (logged, nothing sent).
  // `immediate` sends now and reads the reply; otherwise the command is queued. Queries send
  // now and return whether a reply arrived; their values come back as window messages. Commands
  // that return an Outcome return SendCommand's (on the immediate path: answered, refused or not
  // answered); a range that cannot be sent is NotAnswered.

  // Output channels (OutputCommands.cpp).
  Outcome Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t iFilter, uint16_t freq, uint8_t slope,
                   uint8_t type, bool immediate);
  Outcome EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t band, uint16_t freq, float Q, float gain,
               bool immediate);
  Outcome Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const float> delays,
                  bool immediate);
  Outcome Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const float> trims,
                 bool immediate);
  Outcome Mute_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> mutes,
                    bool immediate);
  Outcome Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> phases,
                  bool immediate);
  Outcome CH_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> types,
                    bool immediate);
  Outcome CH_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate);
  Outcome CH_Lock_Ctrl(uint8_t scene, uint8_t lock, bool immediate);
  void DSP_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t bypass, bool immediate);
  void PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, std::span<const uint8_t> channels, bool immediate);
  Outcome PEQ_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> bypass,
                       bool immediate);
  void CH_Trim_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate);
  void CH_Delay_Link_Ctrl(uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs, bool immediate);
  Outcome Solo_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> solo,
                 bool immediate);
  void Speaker_Config_Ctrl(uint8_t spk_cfg, bool immediate);
  Outcome HPF_Q_Fact_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> modes,
                       bool immediate);
  Outcome LPF_Q_Fact_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> modes,
                       bool immediate);

  bool Get_Filter(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_EQ(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand);
  bool Get_Delay(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Mute_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Phase(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_CH_Type(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_CH_Link(uint8_t scene);
  bool Get_CH_Lock(uint8_t scene);
  bool Get_All_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_PEQ_Reset(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_PEQ_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_CH_Trim_Link(uint8_t scene);
  bool Get_CH_Delay_Link(uint8_t scene);
  bool Get_Ch_Solo(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Speaker_Config();
  bool Get_HPF_Q_Fact_Mode(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_LPF_Q_Fact_Mode(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);

  // Inputs, routing, source and master (InputCommands.cpp).
  void Input_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const int8_t> gains,
                       bool immediate);
  Outcome Mute_Input_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> mutes,
                          bool immediate);
  Outcome Input_Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint8_t> phases,
                        bool immediate);
  // One value of each span per band, the first band's first; at most 8 bands fit one frame.
  void Input_EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand,
                     std::span<const uint16_t> freqs, std::span<const float> Qs, std::span<const float> gains,
                     bool immediate);
  Outcome Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t in_ch, uint8_t out_ch_x, uint8_t out_ch_y,
                           std::span<const int8_t> trims, bool immediate);
  Outcome Input_Ch_Threshold_Ctrl(int8_t threshold, bool immediate);
  bool Get_Input_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Mute_Input_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Phase_Input_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Input_EQ(uint8_t scene, uint8_t source, uint8_t ch, uint8_t firstBand, uint8_t lastBand);
  bool Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t in_ch, uint8_t out_ch_x, uint8_t out_ch_y);
  bool Get_Input_Threshold(uint8_t scene, uint8_t source, bool immediate);
  bool Get_Input_Noise(uint8_t ch_x, uint8_t ch_y, bool immediate);

  // Masks are one byte on the wire while the profile has at most 8 inputs, else two.
  Outcome Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last, std::span<const uint16_t> masks,
                   bool immediate);
  void Mix_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t type, bool immediate);
  bool Get_Mix_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
  bool Get_Mix_Type(uint8_t scene, uint8_t source);

  Outcome Source_Switch_Ctrl(uint8_t source, bool immediate);
  Outcome Main_Volume_Ctrl(int8_t volume, bool immediate);
  void Subwoofer_Volume_Ctrl(int8_t volume, bool immediate);
  Outcome Mute_Ctrl(uint8_t mute, bool immediate);
  void Sel_Remote_CH_Ctrl(uint16_t sel_ch, bool immediate);
  Outcome Factory_Preset_Ctrl(uint8_t mode);
  Outcome Setup_Mode_Ctrl(uint8_t mode);
  bool Get_Source_Config();
  bool Get_Source();
  bool Get_Main_Volume();
  bool Get_Subwoofer_Volume();
  bool Get_Mute();
  bool Get_Sel_Remote_CH();
  bool Get_Factory_Preset();
  bool Get_Setup_Mode();

  // Karaoke effects (KtvCommands.cpp).
  Outcome KTV_Mic_Vol_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Music_Vol_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Howling_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Echo_Level_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Echo_Delay_Ctrl(uint16_t value, bool immediate);
  Outcome KTV_Reverb_Level_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Reverb_Time_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Voice_Changer_Ctrl(uint8_t value, bool immediate);
  Outcome KTV_Bass_Gain_Ctrl(int8_t value, bool immediate);
  Outcome KTV_Treble_Gain_Ctrl(int8_t value, bool immediate);
  bool Get_KTV_Mic_Vol();
  bool Get_KTV_Music_Vol();
  bool Get_KTV_Howling();
  bool Get_KTV_Echo_Level();
  bool Get_KTV_Echo_Delay();
  bool Get_KTV_Reverb_Level();
  bool Get_KTV_Reverb_Time();
  bool Get_KTV_Voice_Changer();
  bool Get_KTV_Low_Freq_Gain();
  bool Get_KTV_Treble_Gain();

  // System (SystemCommands.cpp).
  bool Hand_Connect();
  // Written only; the processor does not answer it.
  bool PC_Connect(uint8_t on);
  bool Get_Flash_Version();
  bool Get_Bootloader_Version();
  // Lengths beyond 12 and 20 are cut. The texts are secrets of the owner and never logged.
  Outcome SetPWD(const char* password, size_t len, const char* remark, size_t remark_len);
  bool Get_PWD();
  Outcome Set_Power_Off_Time(uint16_t ms, bool immediate);
  bool Get_Delay_Power_Off_Time();
  Outcome MCU_Factory_Default();
  Outcome MCU_Reboot_Ctrl();

  // Scene storage (SceneCommands.cpp). Names are raw bytes in the processor's code page, at
  // most 16 of them.
  Outcome SetSceneName(uint8_t scene, const uint8_t* name, size_t len);
  Outcome SaveScene(uint8_t scene, uint8_t immediately);
  Outcome ReadScene(uint8_t from, uint8_t to);
  Outcome DeleteScene(uint8_t scene);
  bool Get_Scene_Name(uint8_t scene);
  bool GetCurrentScene();
  bool Get_Scene_Valid();

  // Auto-calibration (IrcCommands.cpp). syncMode selects the immediate path.
  void IRC_Ctrl(uint8_t on, uint16_t ircch, uint8_t irc_eqmode, bool syncMode);
  bool IRC_Get();
  bool IRC_Get_Distance(uint8_t first, uint8_t last);
  bool IRC_Get_Trim(uint8_t first, uint8_t last);
  bool IRC_Get_EQ(uint8_t ch, uint8_t firstBand, uint8_t lastBand);
  bool IRC_Get_Spk_Size(uint8_t first, uint8_t last);
  bool IRC_Get_Spk_Phase(uint8_t first, uint8_t last);
  bool IRC_Get_Spk_Level(uint8_t first, uint8_t last);
  bool IRC_Get_Spectrum(uint8_t ch, uint8_t firstBand, uint8_t lastBand);
  bool IRC_Get_Noise_Level(uint8_t first, uint8_t last);
  bool IRC_Get_RTA();
  void IRC_Set_Test_Mic(uint8_t on, bool immediate);
  void IRC_Sel_Test_Module(uint8_t Module, bool syncMode);

  // --- device-side state, kept up to date by the reply parsers ---
  // False after a handshake that reported an abnormal processor.
  bool IsHandshakeOk() const { return mHandshakeOk.load(std::memory_order_acquire); }
  // The model byte of the last normal handshake, -1 until one arrived.
  int GetModel() const { return mModel.load(std::memory_order_acquire); }
  uint8_t GetBootloaderVersion() const { return mBootloaderVersion.load(std::memory_order_acquire); }
  void SetBootloaderVersion(uint8_t v) { mBootloaderVersion.store(v, std::memory_order_release); }
  // UPG_IDLE ... UPG_FAIL; moved by the upgrade acknowledgements and by the upgrade transfer.
  int GetUpgradeState() const { return mUpgradeState.load(std::memory_order_acquire); }
  void SetUpgradeState(int state) { mUpgradeState.store(state, std::memory_order_release); }
  uint16_t GetUpgradeStep() const { return mUpgradeStep.load(std::memory_order_acquire); }
  void SetUpgradeStep(uint16_t step) { mUpgradeStep.store(step, std::memory_order_release); }

  // --- queue ---
  void EnableCmdQueue() { mQueueEnabled.store(true, std::memory_order_release); }
  // Also drops what is still waiting in the queue: edits made before a read-out or an update
  // must not reach the processor in the middle of it. A command already on the wire finishes.
  void DisableCmdQueue();
  bool IsCmdQueueEnabled() const { return mQueueEnabled.load(std::memory_order_acquire); }
  SenderState GetSenderState() const;
  // Waits until the sender thread is in the given state; false when the limit passed first.
  bool WaitForSenderState(SenderState state, std::chrono::milliseconds limit);
  // Waits until every queued command has been sent (and its read ended) or dropped.
  bool WaitForQueueIdle(std::chrono::milliseconds limit);
  // Commands waiting in the queue (not counting the one on the wire).
  size_t QueuedCommandCount() const { return mQueue.Size(); }
  // Queued commands that did not end answered since the link was made: refused, not answered (a
  // closed link included) or thrown away unsent. Callers compare two readings around their sends.
  uint64_t QueuedFailures() const { return mQueuedFailures.load(std::memory_order_acquire); }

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

  // Installs the reply parsers; set them before the first exchange. The link starts with
  // DefaultReplyParsers(); tests may put observers in front of them.
  void SetReplyParsers(ReplyParsers parsers) { mParsers = std::move(parsers); }
  ReplyParsers DefaultReplyParsers();

  // The reply parsers: each takes the payload (sub-command, op type, data) of one frame, decodes
  // it and posts its value or records to the receiver. Outside input: every length, channel,
  // band and scene byte is checked before it is used.
  void ParseDspReply(const uint8_t* payload, size_t len);
  void ParseIrcReply(const uint8_t* payload, size_t len);
  void ParseMcuReply(const uint8_t* payload, size_t len);
  void ParseFlashReply(const uint8_t* payload, size_t len);
  void ParseKtvReply(const uint8_t* payload, size_t len);

  // The timeout the last read was given (what a command waits for its reply), in milliseconds.
  uint32_t LastReadTimeoutMs() const { return mLastReadTimeout.load(std::memory_order_relaxed); }
  // Bytes returned by the last read, 0 after a failure.
  int LastReadCount() const { return mReadCount.load(std::memory_order_relaxed); }
  // The buffer the encoders and the sender thread read into.
  uint8_t* ReceiveBuffer() { return mReceiveBuffer.data(); }

  // Forgets bytes waiting in the receive ring and any half-built frame (the upgrade flow starts
  // each step from a clean ring).
  void ResetReceiveRing();

  HidTransport& Transport() { return *mTransport; }

  // The clock of every wait on this link, and of the flows and transfers that run on it: the
  // process's unless a test gives it one of its own, which must outlive the link's use of it.
  void SetClock(const platform::Clock& clock) { mClock.store(&clock, std::memory_order_release); }
  const platform::Clock& GetClock() const { return *mClock.load(std::memory_order_acquire); }

 private:
  static constexpr size_t kRingSize = 1024;

  void McuCmdThread();
  void SetSenderState(SenderState state);
  void CommandDone();
  // The parts of an exchange; the caller holds mExchangeMutex.
  bool WriteLocked(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n);
  bool ReadLocked(uint8_t* buf, uint32_t timeoutMs);
  // Reads one report; false on timeout, error, close or shutdown.
  bool ReadOneReport(uint8_t* buf, std::chrono::steady_clock::time_point deadline, int& count);
  bool ReadAbandoned() const {
    return mCloseRequested.load(std::memory_order_acquire) > 0 || mStopRequested.load(std::memory_order_acquire);
  }
  // Frames a range command (scene, source, first, last, then bytesPer bytes per channel written
  // by put(i, out) for the i-th channel) and sends it; refuses ranges that cannot be sent.
  Outcome SendRange(const wchar_t* name, uint8_t group, uint8_t sub, uint8_t scene, uint8_t source, uint8_t first,
                 uint8_t last, size_t valueCount, size_t bytesPer, const std::function<void(size_t, uint8_t*)>& put,
                 bool immediate);
  Outcome SendLinkPairs(const wchar_t* name, uint8_t sub, uint8_t scene, uint8_t link, std::span<const ChannelPair> pairs,
                     bool immediate);
  // Queues a command (keyBytes as for CommandQueue::Entry); NotAnswered while the queue is disabled.
  Outcome Enqueue(uint8_t group, uint8_t subcmd, uint8_t optype, const uint8_t* data, uint8_t n, int keyBytes);
  bool Query(uint8_t group, uint8_t sub, std::initializer_list<uint8_t> data, uint32_t timeoutMs = kTimeoutNormal,
             ReplyMatch match = {});
  void LogCommand(const McuCommand& cmd);
  void DispatchReply(uint8_t group, const uint8_t* payload, size_t len);
  void Assemble();

  std::unique_ptr<HidTransport> mTransport;
  std::atomic<const platform::Clock*> mClock;
  // Set while the device is open; points at mTransport.
  std::atomic<HidTransport*> mHidHandle{nullptr};
  std::atomic<int> mReadCount{0};
  std::atomic<uint64_t> mQueuedFailures{0};
  std::atomic<uint32_t> mLastReadTimeout{0};

  // Guards the transport and everything an exchange uses: the receive ring and buffer, the
  // assembler and the awaited reply. Held for a whole exchange, by open and by close.
  std::mutex mExchangeMutex;
  // Set by a closer (or the destructor) waiting for mExchangeMutex: a read in flight gives up
  // at its next slice instead of running out its timeout.
  std::atomic<int> mCloseRequested{0};
  std::atomic<bool> mStopRequested{false};

  // The reply the current exchange waits for (guarded by mExchangeMutex).
  struct Awaited {
    bool active = false;
    bool answered = false;
    bool refused = false;  // answered with an acknowledgement other than ACK_READY
    uint8_t ack = 0;
    uint8_t group = 0, sub = 0;
    ReplyMatch match;
    std::array<uint8_t, kMaxFrameData> request{};
    uint8_t requestLen = 0;
    int nextFirst = 0;  // the next channel or band a range reply must start at
  };
  void NoteReply(uint8_t group, const uint8_t* payload, size_t len);
  Awaited mAwaited;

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

  std::atomic<bool> mHandshakeOk{false};
  std::atomic<int> mModel{-1};
  std::atomic<uint8_t> mBootloaderVersion{0};
  std::atomic<int> mUpgradeState{UPG_IDLE};
  std::atomic<uint16_t> mUpgradeStep{0};

  // Each entry carries the queue generation it was made in; DisableCmdQueue starts a new
  // generation, and commands of an older one are dropped unsent.
  CommandQueue mQueue;
  std::atomic<bool> mQueueEnabled{false};
  std::atomic<uint32_t> mQueueGeneration{0};
  // Commands are queued from one thread; the first thread that queues is remembered and checked.
  std::atomic<std::thread::id> mProducer{};
  // Guards mSenderState and mPendingCommands for the waits; both are also written only here.
  mutable std::mutex mSenderMutex;
  std::condition_variable mSenderCv;
  SenderState mSenderState = SenderState::Stopped;
  size_t mPendingCommands = 0;
  std::thread mSenderThread;
};

}  // namespace device
