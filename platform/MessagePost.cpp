#include "platform/MessagePost.h"

#include <shared_mutex>
#include <unordered_map>

#include "platform/Clock.h"

namespace platform {
namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<WindowHandle, MessageReceiver*> receivers;
  WindowHandle next = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowHandle RegisterReceiver(MessageReceiver* receiver) {
  if (receiver == nullptr) return 0;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  const WindowHandle h = r.next++;
  r.receivers[h] = receiver;
  return h;
}

void UnregisterReceiver(WindowHandle handle) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);  // waits for Deliver calls in flight
  r.receivers.erase(handle);
}

bool PostMessage(WindowHandle handle, uint32_t id, uintptr_t wParam, intptr_t lParam,
                 std::unique_ptr<MessageRecord> record) {
  if (handle == 0) return false;
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  const auto it = r.receivers.find(handle);
  if (it == r.receivers.end()) return false;  // the record dies with this frame
  Message msg;
  msg.id = id;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.record = std::move(record);
  it->second->Deliver(std::move(msg));
  return true;
}

MessageQueue::MessageQueue() {
  mHandle = RegisterReceiver(this);
}

MessageQueue::~MessageQueue() {
  UnregisterReceiver(mHandle);
}

void MessageQueue::Deliver(Message&& msg) {
  {
    std::lock_guard lock(mMutex);
    mMessages.push_back(std::move(msg));
  }
  mCond.notify_one();
}

bool MessageQueue::Take(Message& out, uint32_t timeoutMs) {
  std::unique_lock lock(mMutex);
  // A poll must not sleep: waiting on the condition with a deadline already past still costs a
  // trip through the scheduler, and the receivers that poll do so after every report.
  if (timeoutMs == 0) {
    if (mMessages.empty()) return false;
  } else if (!mCond.wait_for(lock, Clock::Process().ToReal(timeoutMs), [this] { return !mMessages.empty(); }))
    return false;
  out = std::move(mMessages.front());
  mMessages.pop_front();
  return true;
}

size_t MessageQueue::Size() const {
  std::lock_guard lock(mMutex);
  return mMessages.size();
}

}  // namespace platform
