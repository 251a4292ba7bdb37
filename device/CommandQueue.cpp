#include "device/CommandQueue.h"

#include <algorithm>

namespace device {

bool CommandQueue::SameTarget(const Entry& a, const Entry& b) {
  if (a.keyBytes != b.keyBytes || a.cmd.mcmd != b.cmd.mcmd || a.cmd.subcmd != b.cmd.subcmd ||
      a.cmd.optype != b.cmd.optype) {
    return false;
  }
  const size_t n = static_cast<size_t>(a.keyBytes);
  if (a.cmd.len < n || b.cmd.len < n) return false;
  return std::equal(a.cmd.cmd_data.begin(), a.cmd.cmd_data.begin() + n, b.cmd.cmd_data.begin());
}

bool CommandQueue::Push(const Entry& entry) {
  std::lock_guard lock(mMutex);
  bool replaced = false;
  if (entry.keyBytes != kNotASetting) {
    // From the newest back to the last command that is not a setting: only there may a waiting
    // value of the same target be dropped.
    for (auto it = mEntries.end(); it != mEntries.begin();) {
      --it;
      if (it->keyBytes == kNotASetting) break;
      if (SameTarget(*it, entry)) {
        mEntries.erase(it);
        replaced = true;
        break;
      }
    }
  }
  mEntries.push_back(entry);
  return replaced;
}

bool CommandQueue::TryPop(Entry& out) {
  std::lock_guard lock(mMutex);
  if (mEntries.empty()) return false;
  out = mEntries.front();
  mEntries.pop_front();
  return true;
}

size_t CommandQueue::Size() const {
  std::lock_guard lock(mMutex);
  return mEntries.size();
}

}  // namespace device
