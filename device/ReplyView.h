#pragma once

// Bounds-checked access to one reply payload (reply parser sources only). Every byte of a reply
// comes from the processor, so lengths, channels and bands are checked here before use.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/MessagePost.h"

namespace device {

struct ReplyView {
  uint8_t sub = 0;
  uint8_t op = 0;
  const uint8_t* d = nullptr;  // data bytes d0, d1, ...
  size_t n = 0;                // number of data bytes

  // False for a payload too short to carry a sub-command and an op type.
  static bool From(const uint8_t* payload, size_t len, ReplyView& out) {
    if (payload == nullptr || len < 2) return false;
    out = {payload[0], payload[1], payload + 2, len - 2};
    return true;
  }

  bool Has(size_t count) const { return n >= count; }

  // Calls item(index, channel, bytes) for each channel from first to last whose size bytes,
  // starting at from + size * index, lie inside the frame. A range the frame cannot hold whole
  // delivers its complete items and stops; first above last delivers nothing. Returns the
  // number of items delivered.
  template <typename F>
  int ForEach(size_t from, int first, int last, size_t size, F&& item) const {
    int delivered = 0;
    for (int c = first; c <= last; ++c) {
      const size_t at = from + size * static_cast<size_t>(c - first);
      if (at + size > n) break;
      item(c - first, c, d + at);
      ++delivered;
    }
    return delivered;
  }
};

template <typename T>
bool PostRecord(platform::WindowHandle to, uint32_t id, uintptr_t wParam, std::unique_ptr<T> record) {
  return platform::PostMessage(to, id, wParam, 0, std::move(record));
}

inline bool PostValue(platform::WindowHandle to, uint32_t id, uintptr_t wParam, intptr_t value) {
  return platform::PostMessage(to, id, wParam, value);
}

}  // namespace device
