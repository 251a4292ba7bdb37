// The upgrade transfer of a 1 MiB DSP image: the host's own cost (a peer that acknowledges at
// once) and the whole exchange with the in-process virtual processor at zero latency.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "ImageWriter.h"
#include "device/DspDevice.h"
#include "firmware/FirmwareUpgrade.h"
#include "platform/Clock.h"
#include "sim/SimTransport.h"
#include "sim/UpgradeImage.h"
#include "sim/VirtualProcessor.h"

namespace {

// The size of the payload with its footer. ImageFile subtracts the footer from the body to reach
// it, and the virtual processor's stored image is checked against it.
constexpr size_t kImageBytes = 1048576 - 14;  // the largest single image

// Acknowledges every command at once with ACK_READY.
class AckingTransport : public device::HidTransport {
 public:
  bool Open(uint16_t, uint16_t) override { return true; }
  bool GetString(StringId, std::wstring& out) override {
    out = L"bench";
    return true;
  }
  bool SetNonBlocking(bool) override { return true; }
  // Bytes 4 and 5 of the report are echoed in the acknowledgement, so the reply matches the
  // command just written. One reply is held at a time.
  int Write(const uint8_t* report, size_t len) override {
    const uint8_t status = device::ACK_READY;
    std::memset(mReply, 0, sizeof(mReply));
    device::WriteFrame(mReply, report[4], report[5], device::OP_ACK, &status, 1);
    mPending = true;
    return static_cast<int>(len);
  }
  // Hands out each reply once and returns 0 at once when none is pending. The timeout is ignored,
  // so no waiting enters the host-only figure.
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

// The static initialiser builds and writes the image on the first call; later calls only return
// the path.
std::string ImageFile() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("tavrin-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    imagegen::ImageLayout layout;
    layout.type = 2;
    // The body is shorter by the footer's size, so that body and footer together come to
    // kImageBytes.
    const auto body = imagegen::PatternPayload(kImageBytes - sim::kPayloadFooterSize, 3);
    layout.payload = sim::MakeUpgradePayload(body, 0x35, sim::UpgradeTarget::Dsp);
    layout.head = sim::MakeUpgradeHead(layout.payload.size());
    const std::string p = (dir / "FLASH_UPG.BIN").string();
    imagegen::WriteFile(p, imagegen::SingleImage(layout));
    return p;
  }();
  return path;
}

// Runs one upgrade from start to end on an open link. A failure marks the benchmark as skipped
// with an error, so a broken transfer does not pass for a fast one.
void RunTransfer(benchmark::State& state, device::DspDevice& link) {
  firmware::FirmwareUpgrade upgrade(link);
  if (upgrade.UpgradeStart(ImageFile()) != 0) {
    state.SkipWithError("the upgrade did not start");
    return;
  }
  // Values up to 100 are progress and keep the loop going; a result above 100 ends it, and of
  // those only UPGRADE_DONE counts as success.
  int r = 0;
  while (r <= 100) r = upgrade.UpgradeProcess();
  if (r != firmware::UPGRADE_DONE) state.SkipWithError("the transfer failed");
}

void BM_DspTransferHostOnly(benchmark::State& state) {
  // Called ahead of the loop so that making the image is not timed as part of the first iteration.
  ImageFile();
  for (auto _ : state) {
    device::DspDevice link(std::make_unique<AckingTransport>());
    link.OpenHIDDevice();
    RunTransfer(state, link);
  }
  // Rounds up to whole 50-byte blocks: 1048562 bytes give 20972 blocks, the last one holding 12
  // bytes.
  const double blocks = static_cast<double>((kImageBytes + 49) / 50);
  state.counters["blocks"] = blocks;
  // The rate flag multiplies the blocks by the iterations and divides by the time; the invert flag
  // turns that into seconds per block.
  state.counters["per_block"] =
      benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DspTransferHostOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DspTransferVirtualProcessor(benchmark::State& state) {
  ImageFile();
  // Only the processor's restart into upgrade mode and the host's wait for it are shortened.
  platform::ScopedClockScale fast(0.001);
  for (auto _ : state) {
    // A new processor for each iteration, so the image size checked below can only come from this
    // transfer.
    auto vp = std::make_shared<sim::VirtualProcessor>();
    device::DspDevice link(std::make_unique<sim::SimTransport>(vp));
    link.OpenHIDDevice();
    link.Hand_Connect();
    RunTransfer(state, link);
    if (vp->LastImage().size() != kImageBytes) state.SkipWithError("the processor did not take the image");
  }
}
BENCHMARK(BM_DspTransferVirtualProcessor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
