#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "FakeTransport.h"
#include "device/DspDevice.h"

namespace testsupport {

// A device link over a scripted transport. The fake outlives the link, so a test can look at
// what was written after the link (and its sender thread) is gone.
struct FakeLink {
  explicit FakeLink(bool open = true)
      : link(std::make_unique<device::DspDevice>(std::make_unique<TransportRef>(fake))) {
    if (open) link->OpenHIDDevice();
  }
  ~FakeLink() { link.reset(); }
  FakeLink(const FakeLink&) = delete;
  FakeLink& operator=(const FakeLink&) = delete;

  device::DspDevice& operator*() { return *link; }
  device::DspDevice* operator->() { return link.get(); }

  FakeTransport fake;
  std::unique_ptr<device::DspDevice> link;
};

// Answers every written command with an acknowledgement of its group and sub-command.
inline std::vector<Report> AckEverything(const Report& out) {
  return {ReplyFrame(out[4], out[5], device::OP_ACK, {device::ACK_READY})};
}

// Puts observers in place of a link's reply parsers: every dispatched frame is recorded. The
// parsers run on the link's threads, so the recorder must outlive the link it is attached to.
class DispatchRecorder {
 public:
  struct Seen {
    uint8_t group;
    std::vector<uint8_t> payload;  // sub-command, op type, data
    bool operator==(const Seen&) const = default;
  };

  DispatchRecorder() = default;
  explicit DispatchRecorder(device::DspDevice& link) { Attach(link); }
  void Attach(device::DspDevice& link) {
    auto record = [this](uint8_t group) {
      return [this, group](const uint8_t* p, size_t n) {
        std::lock_guard lock(mMutex);
        mSeen.push_back({group, std::vector<uint8_t>(p, p + n)});
      };
    };
    link.SetReplyParsers(
        {record(device::CMD_DSP), record(device::CMD_FLASH), record(device::CMD_MCU), record(device::CMD_KTV)});
  }
  std::vector<Seen> Get() {
    std::lock_guard lock(mMutex);
    return mSeen;
  }

 private:
  std::mutex mMutex;
  std::vector<Seen> mSeen;
};

}  // namespace testsupport
