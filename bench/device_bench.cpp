// The host's own cost of the device link: one immediate exchange (frame, write, read, assemble,
// dispatch) over a transport that answers at once, and one enqueue on the queued path.
#include <benchmark/benchmark.h>

#include <cstring>

#include "device/DspDevice.h"

namespace {

// Answers each report with a data frame of eight bytes, without waiting.
class InstantTransport : public device::HidTransport {
 public:
  bool Open(uint16_t, uint16_t) override { return true; }
  bool GetString(StringId, std::wstring& out) override {
    out = L"bench";
    return true;
  }
  bool SetNonBlocking(bool) override { return true; }
  int Write(const uint8_t* report, size_t len) override {
    const uint8_t data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memset(mReply, 0, sizeof(mReply));
    device::WriteFrame(mReply, report[4], report[5], device::OP_DATA, data, sizeof(data));
    mPending = true;
    return static_cast<int>(len);
  }
  int Read(uint8_t* buf, size_t len, int) override {
    if (!mPending) return 0;
    mPending = false;
    std::memcpy(buf, mReply, len);
    return static_cast<int>(len);
  }
  std::wstring LastError() override { return L""; }
  void Close() override {}

 private:
  uint8_t mReply[64] = {};
  bool mPending = false;
};

void BM_ImmediateExchange(benchmark::State& state) {
  device::DspDevice link(std::make_unique<InstantTransport>());
  size_t replies = 0;
  link.SetReplyParsers({[&](const uint8_t*, size_t) { ++replies; }, {}, {}, {}});
  link.OpenHIDDevice();
  const uint8_t data[10] = {0, 0, 2, 4, 3, 0xE8, 1, 4, 0x0E, 5};
  for (auto _ : state) {
    link.Exchange(device::CMD_DSP, 0x10, device::OP_SET, data, sizeof(data), device::kTimeoutNormal);
  }
  if (replies != static_cast<size_t>(state.iterations())) state.SkipWithError("a reply went missing");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImmediateExchange);

void BM_Enqueue(benchmark::State& state) {
  device::DspDevice link(std::make_unique<InstantTransport>());
  link.OpenHIDDevice();
  link.EnableCmdQueue();
  const uint8_t data[10] = {0, 0, 2, 4, 3, 0xE8, 1, 4, 0x0E, 5};
  for (auto _ : state) {
    link.SendCommand(device::CMD_DSP, 0x10, device::OP_SET, data, sizeof(data), device::kTimeoutNormal, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Enqueue);

}  // namespace

BENCHMARK_MAIN();
