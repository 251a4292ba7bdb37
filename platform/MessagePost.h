#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {

// A window handle: the number a receiver was registered under; 0 is no receiver.
using WindowHandle = uint64_t;

// The heap record a message may carry (a decoded reply, a progress report). The message owns it,
// so it is freed exactly once: by whoever takes the message, or by the post when nobody can.
struct MessageRecord {
  virtual ~MessageRecord() = default;
};

struct Message {
  uint32_t id = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::unique_ptr<MessageRecord> record;

  // The record as its concrete type, or null when the message carries another kind.
  template <typename T>
  T* RecordAs() const {
    return dynamic_cast<T*>(record.get());
  }
};

// Something that takes posted messages. Deliver is called on the posting thread and must only
// hand the message over (to an event loop, a queue); it must not block for long.
class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  virtual void Deliver(Message&& msg) = 0;
};

// Registers a receiver and returns its handle. The receiver stays registered until
// UnregisterReceiver returns; after that no Deliver call is running or will start.
WindowHandle RegisterReceiver(MessageReceiver* receiver);
void UnregisterReceiver(WindowHandle handle);

// Posts a message from any thread. Returns false (and frees the record) when the handle names
// no registered receiver.
bool PostMessage(WindowHandle handle, uint32_t id, uintptr_t wParam, intptr_t lParam,
                 std::unique_ptr<MessageRecord> record = nullptr);

// A receiver for code without a window (the command-line tool, tests): posted messages wait in a
// queue until the owner takes them. Registers itself on construction.
class MessageQueue : public MessageReceiver {
 public:
  MessageQueue();
  ~MessageQueue() override;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  WindowHandle Handle() const { return mHandle; }

  void Deliver(Message&& msg) override;

  // Takes the oldest message, waiting up to timeoutMs of system time (see Clock). False when none came.
  bool Take(Message& out, uint32_t timeoutMs = 0);
  size_t Size() const;

 private:
  mutable std::mutex mMutex;
  std::condition_variable mCond;
  std::deque<Message> mMessages;
  WindowHandle mHandle = 0;
};

}  // namespace platform
