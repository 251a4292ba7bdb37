#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "FakeTransport.h"
#include "device/DspDevice.h"
#include "device/SocketTransport.h"
#include "platform/Clock.h"

using namespace device;

namespace {

// A minimal emulator end: accepts one connection and answers each 65-byte report with an
// acknowledgement frame in a 64-byte packet, until told to hang up.
class TinyEmulator {
 public:
  TinyEmulator() {
    mPath = (std::filesystem::temp_directory_path() / ("tavrin-sock-" + std::to_string(::getpid()))).string();
    ::unlink(mPath.c_str());
    mListen = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, mPath.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(::listen(mListen, 1), 0);
    mThread = std::thread([this] { Serve(); });
  }
  ~TinyEmulator() {
    HangUp();
    ::shutdown(mListen, SHUT_RDWR);
    ::close(mListen);
    if (mThread.joinable()) mThread.join();
    ::unlink(mPath.c_str());
  }
  const std::string& Path() const { return mPath; }
  int PacketsSeen() const { return mPackets; }
  size_t LastPacketSize() const { return mLastSize; }
  // Ends the connection; the serving thread sees it end and closes its descriptor itself.
  void HangUp() {
    const int fd = mClient.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  void Serve() {
    const int fd = ::accept(mListen, nullptr, nullptr);
    if (fd < 0) return;
    mClient = fd;
    uint8_t in[128];
    for (;;) {
      const ssize_t n = ::recv(fd, in, sizeof(in), 0);
      if (n <= 0) break;
      ++mPackets;
      mLastSize = static_cast<size_t>(n);
      uint8_t out[64] = {};
      const uint8_t status = ACK_READY;
      WriteFrame(out, in[4], in[5], OP_ACK, &status, 1);
      if (::send(fd, out, sizeof(out), MSG_NOSIGNAL) < 0) break;
    }
    mClient = -1;
    ::close(fd);
  }

  std::string mPath;
  int mListen = -1;
  std::atomic<int> mClient{-1};
  std::atomic<int> mPackets{0};
  std::atomic<size_t> mLastSize{0};
  std::thread mThread;
};

}  // namespace

TEST(SocketTransport, ExchangesOnePacketPerReportAndNoticesTheHangUp) {
  platform::ScopedClockScale fast(0.01);
  TinyEmulator emulator;
  DspDevice link(std::make_unique<SocketTransport>(emulator.Path()));
  std::vector<std::vector<uint8_t>> replies;
  link.SetReplyParsers({[&](const uint8_t* p, size_t n) { replies.emplace_back(p, p + n); }, {}, {}, {}});

  link.OpenHIDDevice();
  ASSERT_TRUE(link.IsDeviceOpen());
  const uint8_t value = 3;
  EXPECT_TRUE(link.Exchange(CMD_DSP, 0x02, OP_SET, &value, 1, kTimeoutNormal));
  EXPECT_EQ(emulator.PacketsSeen(), 1);
  EXPECT_EQ(emulator.LastPacketSize(), 65u);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (std::vector<uint8_t>{0x02, OP_ACK, ACK_READY}));

  emulator.HangUp();
  platform::ScopedClockScale realTime(1.0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Exchange(CMD_DSP, 0x02, OP_GET, nullptr, 0, kTimeoutNormal));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a vanished emulator ends the read";
  EXPECT_TRUE(link.Transport().IsGone());
}

TEST(SocketTransport, NoEmulatorListeningMeansNoDevice) {
  DspDevice link(std::make_unique<SocketTransport>("/nonexistent/tavrin.sock"));
  link.OpenHIDDevice();
  EXPECT_FALSE(link.IsDeviceOpen());
}

// The transport's error text is written by the reading thread when the emulator hangs up and
// read by whichever thread logs a failure; under ThreadSanitizer an unguarded text is a race.
TEST(SocketTransport, TheErrorTextCanBeReadWhileAReadFails) {
  TinyEmulator emulator;
  SocketTransport t(emulator.Path());
  ASSERT_TRUE(t.Open(kVendorId, kProductId));
  // One exchange first: the emulator has taken the connection, so its hang-up reaches us.
  std::array<uint8_t, kOutputReportSize> report{};
  ASSERT_TRUE(BuildCommandReport(report, CMD_MCU, MCU_HANDSHAKE, OP_SET, nullptr, 0));
  ASSERT_EQ(t.Write(report.data(), report.size()), static_cast<int>(report.size()));
  uint8_t reply[64];
  ASSERT_GT(t.Read(reply, sizeof reply, 5000), 0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    uint8_t buf[64];
    while (t.Read(buf, sizeof buf, 5) >= 0) {
    }
    done = true;
  });
  emulator.HangUp();
  std::wstring last;
  while (!done) last = t.LastError();
  reader.join();
  EXPECT_TRUE(t.IsGone());
  EXPECT_EQ(t.LastError(), L"the processor went away");
}
