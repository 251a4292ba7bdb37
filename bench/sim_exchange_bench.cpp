// Exchanges per second with the virtual processor: in process and over its socket.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "device/CommandFrame.h"
#include "sim/SimServer.h"
#include "sim/UpgradeImage.h"
#include "sim/VirtualProcessor.h"

namespace {

// Data is taken by value so that callers can pass a brace list or a vector alike. The array starts
// zeroed, so bytes that BuildCommandReport does not write go out as zero.
std::array<uint8_t, device::kOutputReportSize> Report(uint8_t group, uint8_t sub, uint8_t op,
                                                      std::vector<uint8_t> data) {
  std::array<uint8_t, device::kOutputReportSize> r{};
  device::BuildCommandReport(r, group, sub, op, data.data(), data.size());
  return r;
}

// One processor and one session serve the whole run and are set up before the loop, so only the
// write and the reads of its replies are timed.
void Exchange(benchmark::State& state, const std::array<uint8_t, device::kOutputReportSize>& request) {
  sim::VirtualProcessor vp;
  uint64_t session = 0;
  vp.Open(session);
  sim::VirtualProcessor::Report reply{};
  for (auto _ : state) {
    vp.Write(session, request.data(), request.size());
    // Reads with no wait until nothing is left. A request answered by several reports is charged
    // for them all, and no reply is left over for the next iteration.
    while (vp.Read(session, reply.data(), reply.size(), std::chrono::milliseconds(0)) > 0) {
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Handshake(benchmark::State& state) {
  Exchange(state, Report(device::CMD_MCU, 0x08, device::OP_SET, {}));
}
BENCHMARK(BM_Handshake);

void BM_EqQueryEightBands(benchmark::State& state) {
  Exchange(state, Report(device::CMD_DSP, 0x06, device::OP_GET, {0, 0, 0, 0, 7}));
}
BENCHMARK(BM_EqQueryEightBands);

void BM_DelaySetEightChannels(benchmark::State& state) {
  std::vector<uint8_t> d{0, 0, 0, 7};
  // Three bytes per channel follow the four leading ones, so the request carries 4 + 8 * 3 = 28
  // data bytes.
  for (int i = 0; i < 8; ++i) d.insert(d.end(), {2, 0x01, 0xF4});
  Exchange(state, Report(device::CMD_DSP, 0x07, device::OP_SET, d));
}
BENCHMARK(BM_DelaySetEightChannels);

void BM_SocketHandshake(benchmark::State& state) {
  auto vp = std::make_shared<sim::VirtualProcessor>();
  // The process id keeps two benchmark runs at the same time from using one socket path.
  const std::string path = "/tmp/tavrin-sim-bench-" + std::to_string(getpid());
  sim::SimServer server(vp, path);
  std::string error;
  if (!server.Start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread loop([&] { server.Run(); });
  // A SEQPACKET socket keeps message boundaries: one send is one report, and one recv returns at
  // most one reply, so no framing is needed.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    state.SkipWithError("connect failed");
  } else {
    const auto request = Report(device::CMD_MCU, 0x08, device::OP_SET, {});
    uint8_t reply[64];
    for (auto _ : state) {
      send(fd, request.data(), request.size(), 0);
      benchmark::DoNotOptimize(recv(fd, reply, sizeof(reply), 0));
    }
    state.SetItemsProcessed(state.iterations());
  }
  // A failed connect comes through here too. The server has to be stopped and its thread joined
  // before both go out of scope, because destroying a joinable std::thread ends the program.
  close(fd);
  server.RequestStop();
  loop.join();
}
// The server works on another thread, so the CPU time of this one would leave out most of the
// exchange.
BENCHMARK(BM_SocketHandshake)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
