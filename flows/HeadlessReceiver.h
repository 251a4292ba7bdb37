#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MessagePost.h"
#include "flows/ReplyApplier.h"
#include "flows/ReplyPump.h"
#include "platform/Clock.h"

namespace tuning {

// The receiver of the processor's replies without a window: the device link posts to Handle(),
// the messages wait in a queue and are applied to the model by ReplyApplier, either on the
// caller's thread (Drain) or on a receiver thread of its own (Start). Messages that are not
// replies go to the other-message handler (hello, WM_DEVICE_ABNORMAL).
//
// With a receiver thread running, that thread is the model's only writer; flows on other
// threads only read the model, after WaitForReplies.
class HeadlessReceiver : public ReplyPump {
 public:
  using OtherHandler = std::function<void(platform::Message&)>;

  explicit HeadlessReceiver(ReplyApplier& applier);
  // The clock of its waits (the process's unless given one that outlives the receiver's use).
  void SetClock(const platform::Clock& clock) { mClock = &clock; }
  ~HeadlessReceiver() override;
  HeadlessReceiver(const HeadlessReceiver&) = delete;
  HeadlessReceiver& operator=(const HeadlessReceiver&) = delete;

  platform::WindowHandle Handle() const { return mQueue.Handle(); }
  // Set before messages arrive (before Start).
  void SetOtherHandler(OtherHandler handler) { mOther = std::move(handler); }

  // Applies every message waiting now, on the calling thread. Returns how many it took.
  // Only without a receiver thread.
  size_t Drain();

  // Starts and stops the receiver thread. Stop applies what is still waiting.
  void Start();
  void Stop();
  bool Running() const { return mThread.joinable(); }

  // Without a receiver thread: Drain. With one: waits until it has applied every message posted
  // before the call, at most kWaitLimitMs of system time.
  void WaitForReplies() override;

  static constexpr uint32_t kWaitLimitMs = 10000;

 private:
  const platform::Clock* mClock = &platform::Clock::Process();
  // Marks a point in the queue; wParam carries its number.
  static constexpr uint32_t kMarker = 0x7FFF0001;
  static constexpr uint32_t kStop = 0x7FFF0002;

  void Handle(platform::Message& msg);
  void Loop();

  ReplyApplier& mApplier;
  OtherHandler mOther;
  platform::MessageQueue mQueue;
  std::thread mThread;
  std::mutex mMutex;
  std::condition_variable mCond;
  uint64_t mMarkersSent = 0;
  uint64_t mMarkersSeen = 0;
};

}  // namespace tuning
