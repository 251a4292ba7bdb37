#pragma once

#include <cstdint>

namespace device {

// How a command ended. On the immediate path one of three: the processor answered it (the reply
// it asked for arrived whole; an acknowledgement said ACK_READY), refused it (its acknowledgement
// carried another code, kept in `ack`), or left it unanswered (nothing whole within the timeout,
// or the command could not be written). On the queued path only whether it was queued is known.
struct Outcome {
  enum class Kind : uint8_t { kAnswered, kRefused, kNotAnswered, kQueued };

  Kind kind = Kind::kNotAnswered;
  uint8_t ack = 0;  // the acknowledgement code of a refusal (ACK_NOT_READY, ...)

  static constexpr Outcome Answered() { return {Kind::kAnswered, 0}; }
  static constexpr Outcome Refused(uint8_t code) { return {Kind::kRefused, code}; }
  static constexpr Outcome NotAnswered() { return {Kind::kNotAnswered, 0}; }
  static constexpr Outcome Queued() { return {Kind::kQueued, 0}; }

  constexpr bool IsAnswered() const { return kind == Kind::kAnswered; }
  constexpr bool IsRefused() const { return kind == Kind::kRefused; }
  constexpr bool IsNotAnswered() const { return kind == Kind::kNotAnswered; }
  // What the catalogue's commands returned as a truth value before: answered on the immediate
  // path, queued on the other.
  constexpr explicit operator bool() const { return kind == Kind::kAnswered || kind == Kind::kQueued; }
  friend constexpr bool operator==(const Outcome&, const Outcome&) = default;
};

// "answered", "refused (not ready)", "refused", "not answered", "queued": for logs and tools.
const char* OutcomeName(const Outcome& o);

}  // namespace device
