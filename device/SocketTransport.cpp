/*
 * Carries reports over a local socket in place of a HID device. Open publishes the connected
 * descriptor in mFd, which Read, Write and IsGone load once per call, and Close swaps it for -1.
 * Once a lost connection sets mGone, Read and Write fail until a later Open succeeds. Error texts
 * are kept under a mutex for LastError to copy.
 */
#include "device/SocketTransport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device/CommandFrame.h"

namespace device {
namespace {
// Each byte becomes one character, with no UTF-8 decoding: C3 A9 gives two. The cast through
// unsigned char keeps bytes from 0x80 up from turning negative.
std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* p = text; *p != '\0'; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}
}  // namespace

SocketTransport::SocketTransport(std::string path) : mPath(std::move(path)) {}

SocketTransport::~SocketTransport() {
  Close();
}

bool SocketTransport::Open(uint16_t, uint16_t) {
  Close();
  sockaddr_un addr{};
  // The path must leave room for its terminator, which the memcpy below copies too: a 108-byte
  // sun_path takes at most 107 characters.
  if (mPath.empty() || mPath.size() >= sizeof(addr.sun_path)) {
    SetError(L"socket path empty or too long");
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetError(Widen(std::strerror(errno)));
    return false;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, mPath.c_str(), mPath.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // The error text is taken before close, which may overwrite errno.
    SetError(Widen(std::strerror(errno)));
    ::close(fd);
    return false;
  }
  // Cleared before mFd is set, so a thread that sees the new descriptor does not find the old
  // connection's flag.
  mGone = false;
  mFd = fd;
  return true;
}

bool SocketTransport::GetString(StringId id, std::wstring& out) {
  if (mFd.load() < 0) return false;
  // An emulator has no descriptor of its own; these name it in the log.
  switch (id) {
    case StringId::Manufacturer:
      out = L"Tavrin";
      break;
    case StringId::Product:
      out = L"Virtual processor";
      break;
    case StringId::SerialNumber:
      out = L"SOCKET";
      break;
    case StringId::Indexed1:
      out = Widen(mPath.c_str());
      break;
  }
  return true;
}

int SocketTransport::Write(const uint8_t* report, size_t len) {
  const int fd = mFd.load();
  if (fd < 0 || mGone) return -1;
  // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE, which by default ends
  // the process.
  const ssize_t n = ::send(fd, report, len, MSG_NOSIGNAL);
  if (n < 0) {
    SetError(Widen(std::strerror(errno)));
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) mGone = true;
    return -1;
  }
  return static_cast<int>(n);
}

bool SocketTransport::IsGone() const {
  if (mGone.load()) return true;
  const int fd = mFd.load();
  if (fd < 0) return false;
  // Asks for no event: only the hang-up and error states are reported, and nothing is read.
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

int SocketTransport::Read(uint8_t* buf, size_t len, int timeoutMs) {
  const int fd = mFd.load();
  if (fd < 0 || mGone) return -1;
  pollfd p{fd, POLLIN, 0};
  // A negative timeout would make poll wait forever, so it becomes an immediate check.
  const int ready = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (ready == 0) return 0;
  if (ready < 0) {
    if (errno == EINTR) return 0;
    SetError(Widen(std::strerror(errno)));
    return -1;
  }
  uint8_t packet[kOutputReportSize];
  const ssize_t n = ::recv(fd, packet, sizeof(packet), MSG_DONTWAIT);
  if (n == 0) {
    SetError(L"the processor went away");
    mGone = true;
    return -1;
  }
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    SetError(Widen(std::strerror(errno)));
    mGone = true;
    return -1;
  }
  const size_t take = std::min(static_cast<size_t>(n), len);
  std::memcpy(buf, packet, take);
  return static_cast<int>(take);
}

std::wstring SocketTransport::LastError() {
  std::lock_guard lock(mErrorMutex);
  return mError;
}

void SocketTransport::SetError(std::wstring text) {
  std::lock_guard lock(mErrorMutex);
  mError = std::move(text);
}

void SocketTransport::Close() {
  // The exchange hands the descriptor to one caller, so overlapping Close calls cannot close the
  // same number twice.
  const int fd = mFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace device
