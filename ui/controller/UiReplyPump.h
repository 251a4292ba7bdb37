#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/MessagePost.h"
#include "flows/ReplyPump.h"

// How a worker of the desktop tool waits until the replies it asked for are in the model: it
// posts a marker behind them to the main window and waits until the UI thread has handled it,
// at most kLimitMs (the pause the read-out used to take unconditionally).
class UiReplyPump : public tuning::ReplyPump {
 public:
  // The marker's message id; wParam carries its number.
  static constexpr uint32_t kMarker = 0x7FFF0101;
  static constexpr uint32_t kLimitMs = 1000;

  // Called on the UI thread: the window the markers go to; the calling thread is the one that
  // handles them.
  void SetWindow(platform::WindowHandle window);

  // Workers only; on the UI thread it returns at once (the replies are applied as they come).
  void WaitForReplies() override;

  // The UI thread handled marker number n.
  void MarkerArrived(uintptr_t n);

  // Ends every wait now and lets none start until Resume (disconnecting, closing).
  void Abandon();
  void Resume();

 private:
  platform::WindowHandle mWindow = 0;
  std::thread::id mUiThread;
  std::mutex mMutex;
  std::condition_variable mCond;
  uint64_t mSent = 0;
  uint64_t mSeen = 0;
  bool mAbandoned = false;
};
