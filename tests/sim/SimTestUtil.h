#pragma once

// A bare host for the virtual processor's tests: frames are built from byte tables with the
// shared frame layout only, and replies are read back with the shared frame decoder.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Frames.h"
#include "SimLink.h"
#include "device/CommandFrame.h"
#include "sim/VirtualProcessor.h"

namespace simtest {

using Bytes = testsupport::Bytes;

using Reply = testsupport::Frame;
using testsupport::ParseFrames;

inline std::array<uint8_t, device::kOutputReportSize> Report(uint8_t group, uint8_t sub, uint8_t op, const Bytes& d) {
  std::array<uint8_t, device::kOutputReportSize> r{};
  EXPECT_TRUE(device::BuildCommandReport(r, group, sub, op, d.data(), d.size()));
  return r;
}

class Host {
 public:
  explicit Host(const sim::SimConfig& config = {}) : mVp(std::make_shared<sim::VirtualProcessor>(config)) { Open(); }

  bool Open() { return mVp->Open(mSession); }
  sim::VirtualProcessor& Vp() { return *mVp; }
  std::shared_ptr<sim::VirtualProcessor> Shared() { return mVp; }

  bool Send(uint8_t group, uint8_t sub, uint8_t op, const Bytes& d) {
    const auto r = Report(group, sub, op, d);
    return mVp->Write(mSession, r.data(), r.size());
  }
  bool SendRaw(const Bytes& report) { return mVp->Write(mSession, report.data(), report.size()); }

  // One input report, or empty on timeout or when the session is over.
  Bytes ReadReport(std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    sim::VirtualProcessor::Report r{};
    const int n = mVp->Read(mSession, r.data(), r.size(), timeout);
    return n > 0 ? Bytes(r.begin(), r.begin() + n) : Bytes{};
  }
  // Every report waiting now, concatenated.
  Bytes Drain() {
    Bytes all;
    for (Bytes r = ReadReport(); !r.empty(); r = ReadReport()) all.insert(all.end(), r.begin(), r.end());
    return all;
  }
  std::vector<Reply> Replies() { return ParseFrames(Drain()); }

  std::vector<Reply> Exchange(uint8_t group, uint8_t sub, uint8_t op, const Bytes& d) {
    Send(group, sub, op, d);
    return Replies();
  }
  // The data of the single OP_DATA reply to a query; fails the test otherwise.
  Bytes Query(uint8_t group, uint8_t sub, const Bytes& d) {
    const auto replies = Exchange(group, sub, device::OP_GET, d);
    EXPECT_EQ(replies.size(), 1u) << "query group " << int(group) << " sub " << int(sub);
    if (replies.size() != 1) return {};
    EXPECT_EQ(replies[0].op, device::OP_DATA);
    EXPECT_EQ(replies[0].sub, sub);
    return replies[0].data;
  }
  // Sets and expects the plain acknowledgement.
  void Set(uint8_t group, uint8_t sub, const Bytes& d) {
    const auto replies = Exchange(group, sub, device::OP_SET, d);
    ASSERT_EQ(replies.size(), 1u) << "set group " << int(group) << " sub " << int(sub);
    EXPECT_EQ(replies[0], (Reply{group, sub, device::OP_ACK, {device::ACK_READY}}));
  }

 private:
  std::shared_ptr<sim::VirtualProcessor> mVp;
  uint64_t mSession = 0;
};

using testsupport::PlugWatch;

}  // namespace simtest
