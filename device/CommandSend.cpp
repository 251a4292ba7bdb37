#include <array>

#include "device/DspDevice.h"
#include "platform/DebugLog.h"

namespace device {

Outcome DspDevice::SendRange(const wchar_t* name, uint8_t group, uint8_t sub, uint8_t scene, uint8_t source, uint8_t first,
                          uint8_t last, size_t valueCount, size_t bytesPer,
                          const std::function<void(size_t, uint8_t*)>& put, bool immediate) {
  // A range the processor cannot take whole is refused rather than cut, so that the device
  // never holds half of an edit.
  if (first > last) {
    DebugLog(L"%ls: empty range ch(%d) to ch_end(%d), not sent\n", name, first, last);
    return Outcome::NotAnswered();
  }
  const size_t count = static_cast<size_t>(last - first) + 1;
  const size_t n = 4 + count * bytesPer;
  if (valueCount < count || n > kMaxFrameData) {
    DebugLog(L"%ls: %zu values for ch(%d) to ch_end(%d) do not fit, not sent\n", name, valueCount, first, last);
    return Outcome::NotAnswered();
  }
  std::array<uint8_t, kMaxFrameData> data{};
  data[0] = scene;
  data[1] = source;
  data[2] = first;
  data[3] = last;
  for (size_t i = 0; i < count; ++i) put(i, data.data() + 4 + i * bytesPer);
  // Scene, source and the range name the target: a newer value for the same channels replaces a
  // waiting one.
  return SendSetting(group, sub, data.data(), static_cast<uint8_t>(n), 4, immediate);
}

Outcome DspDevice::SendLinkPairs(const wchar_t* name, uint8_t sub, uint8_t scene, uint8_t link,
                              std::span<const ChannelPair> pairs, bool immediate) {
  const size_t n = 3 + 2 * pairs.size();
  if (n > kMaxFrameData) {
    DebugLog(L"%ls: %zu pairs do not fit, not sent\n", name, pairs.size());
    return Outcome::NotAnswered();
  }
  std::array<uint8_t, kMaxFrameData> data{};
  data[0] = scene;
  data[1] = link;
  data[2] = static_cast<uint8_t>(pairs.size());
  DebugLog(L"%ls scene(%d), link(%d), ch_count(%d)\n", name, scene, link, static_cast<int>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    data[3 + 2 * i] = pairs[i].from;
    data[4 + 2 * i] = pairs[i].to;
    DebugLog(L"from ch(%d) to ch(%d)\n", pairs[i].from, pairs[i].to);
  }
  return SendCommand(CMD_DSP, sub, OP_SET, data.data(), static_cast<uint8_t>(n), kTimeoutNormal, immediate);
}

bool DspDevice::Query(uint8_t group, uint8_t sub, std::initializer_list<uint8_t> data, uint32_t timeoutMs,
                      ReplyMatch match) {
  std::array<uint8_t, kMaxFrameData> buf{};
  size_t n = 0;
  for (uint8_t b : data) buf[n++] = b;
  // A query lost or corrupted on the way is asked once more before it counts as unanswered.
  if (Exchange(group, sub, OP_GET, buf.data(), static_cast<uint8_t>(n), timeoutMs, match).IsAnswered()) return true;
  if (!IsDeviceReachable()) return false;
  DebugLog(L"asking once more: group 0x%02x subcmd 0x%02x\n", group, sub);
  return Exchange(group, sub, OP_GET, buf.data(), static_cast<uint8_t>(n), timeoutMs, match).IsAnswered();
}

const char* OutcomeName(const Outcome& o) {
  switch (o.kind) {
    case Outcome::Kind::kAnswered:
      return "answered";
    case Outcome::Kind::kQueued:
      return "queued";
    case Outcome::Kind::kNotAnswered:
      return "not answered";
    case Outcome::Kind::kRefused:
      break;
  }
  return o.ack == ACK_NOT_READY ? "refused (not ready)" : "refused";
}

}  // namespace device
