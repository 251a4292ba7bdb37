#include "sim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {
// While a host is connected the loop wakes often enough to hand over replies whose latency has
// passed; without one it only waits for connections and plug changes.
constexpr int kServePollMs = 1;
constexpr int kIdlePollMs = 50;
}  // namespace

SimServer::SimServer(std::shared_ptr<VirtualProcessor> processor, std::string path)
    : mProcessor(std::move(processor)), mPath(std::move(path)) {
  mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  mSubscription = mProcessor->SubscribePlug([this](bool) { Wake(); });
}

SimServer::~SimServer() {
  mProcessor->UnsubscribePlug(mSubscription);
  DropClient();
  StopListening();
  if (mWakeFd >= 0) close(mWakeFd);
}

bool SimServer::Start(std::string& error) {
  if (mWakeFd < 0) {
    error = "eventfd: " + std::string(std::strerror(errno));
    return false;
  }
  sockaddr_un addr{};
  if (mPath.empty() || mPath.size() >= sizeof(addr.sun_path)) {
    error = "socket path empty or too long";
    return false;
  }
  if (mProcessor->IsPlugged() && !Listen()) {
    error = "cannot listen on " + mPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool SimServer::Listen() {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, mPath.c_str(), sizeof(addr.sun_path) - 1);
  // A socket left by an earlier run that did not end cleanly goes; anything else at the path
  // is not ours to remove.
  struct stat st {};
  if (lstat(mPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      close(fd);
      errno = EEXIST;
      return false;
    }
    unlink(mPath.c_str());
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  mListenFd = fd;
  return true;
}

void SimServer::StopListening() {
  if (mListenFd < 0) return;
  close(mListenFd);
  mListenFd = -1;
  unlink(mPath.c_str());
}

void SimServer::DropClient() {
  if (mClientFd < 0) return;
  mProcessor->Close(mSession);
  mSession = 0;
  close(mClientFd);
  mClientFd = -1;
}

void SimServer::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(mWakeFd, &one, sizeof(one));
}

void SimServer::RequestStop() {
  mStop = true;
  Wake();
}

void SimServer::RequestTogglePlug() {
  mToggle = true;
  Wake();
}

void SimServer::LogReport(char dir, const uint8_t* bytes, size_t n) {
  if (mLog == nullptr) return;
  // Trailing zeros are padding, not part of the exchange.
  while (n > 0 && bytes[n - 1] == 0) --n;
  std::fprintf(mLog, "%c", dir);
  for (size_t i = 0; i < n; ++i) std::fprintf(mLog, " %02x", bytes[i]);
  std::fprintf(mLog, "\n");
  std::fflush(mLog);
}

void SimServer::Run() {
  while (!mStop) {
    if (mToggle.exchange(false)) {
      if (mProcessor->IsPlugged()) {
        mProcessor->Unplug();
      } else {
        mProcessor->Plug();
      }
    }
    // Follow the plug state: out means no connection and no socket to connect to.
    if (!mProcessor->IsPlugged()) {
      // The socket goes first, so that a host that sees its connection end cannot reconnect.
      StopListening();
      DropClient();
    } else if (mListenFd < 0) {
      Listen();
    }
    if (mClientFd >= 0 && !mProcessor->SessionAlive(mSession)) DropClient();

    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {mWakeFd, POLLIN, 0};
    const nfds_t listenIdx = mListenFd >= 0 ? count : 99;
    if (mListenFd >= 0) fds[count++] = {mListenFd, POLLIN, 0};
    const nfds_t clientIdx = mClientFd >= 0 ? count : 99;
    if (mClientFd >= 0) fds[count++] = {mClientFd, POLLIN, 0};
    const int ready = poll(fds, count, mClientFd >= 0 ? kServePollMs : kIdlePollMs);
    if (ready < 0 && errno != EINTR) break;

    if (ready > 0 && (fds[0].revents & POLLIN)) {
      uint64_t v;
      [[maybe_unused]] const ssize_t n = read(mWakeFd, &v, sizeof(v));
    }
    if (ready > 0 && listenIdx != 99 && (fds[listenIdx].revents & POLLIN)) {
      const int fd = accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        // A host that closed and reconnects at once may be faster than our notice of the close.
        uint8_t probe;
        if (mClientFd >= 0 && recv(mClientFd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) DropClient();
        uint64_t session = 0;
        if (mClientFd >= 0 || !mProcessor->Open(session)) {
          close(fd);  // one host at a time
        } else {
          mClientFd = fd;
          mSession = session;
        }
      }
    }
    if (ready > 0 && clientIdx != 99 && mClientFd >= 0 && (fds[clientIdx].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[128];
      const ssize_t n = recv(mClientFd, buf, sizeof(buf), 0);
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) DropClient();
      } else {
        LogReport('>', buf, static_cast<size_t>(n));
        mProcessor->Write(mSession, buf, static_cast<size_t>(n));
      }
    }
    // Hand over every reply that is due.
    while (mClientFd >= 0) {
      VirtualProcessor::Report report{};
      const int n = mProcessor->Read(mSession, report.data(), report.size(), std::chrono::milliseconds(0));
      if (n <= 0) break;
      LogReport('<', report.data(), static_cast<size_t>(n));
      if (send(mClientFd, report.data(), static_cast<size_t>(n), MSG_NOSIGNAL) < 0) {
        DropClient();
        break;
      }
    }
  }
  DropClient();
  StopListening();
}

}  // namespace sim
