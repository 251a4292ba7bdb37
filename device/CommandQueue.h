#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "device/McuCommand.h"

namespace device {

// The commands waiting for the sender thread, oldest first.
//
// A setting (a command that carries the whole value of one target: an EQ band, a crossover
// filter, a channel range's levels) replaces the one of the same target that is still waiting,
// and the new value goes to the back: while a slider or a curve handle is dragged faster than the
// processor answers, each target waits with its newest value only, and the order in which the
// targets' newest values were made is the order they reach the processor. A target is the group,
// sub-command, op type and the first keyBytes data bytes (scene, source, channel, band...).
//
// Other commands (actions such as a reset or a link, queries) are never replaced, and nothing is
// merged across them: a setting queued before such a command still goes before it.
//
// Pushes come from the UI thread and pops from the sender thread; the lock is held only for the
// few steps of a push or a pop, so queueing never waits for the processor.
class CommandQueue {
 public:
  // keyBytes of a command that is never replaced.
  static constexpr int kNotASetting = -1;

  struct Entry {
    McuCommand cmd;
    uint32_t generation = 0;  // the queue generation the command was made in
    int keyBytes = kNotASetting;
  };

  // Adds the entry at the back; returns whether it replaced a waiting setting of its target (the
  // number of waiting commands stayed the same).
  bool Push(const Entry& entry);
  // Takes the oldest entry; false when nothing waits.
  bool TryPop(Entry& out);
  size_t Size() const;

 private:
  static bool SameTarget(const Entry& a, const Entry& b);

  mutable std::mutex mMutex;
  std::deque<Entry> mEntries;
};

}  // namespace device
