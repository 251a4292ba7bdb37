#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileReadResult ReadRegularFile(const std::string& path, uint64_t maxSize, std::string& out, uint64_t* size) {
  out.clear();
  // Non-blocking, so that a named pipe given as a file cannot hold the open until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return FileReadResult::CannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return FileReadResult::CannotOpen;
  }
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  if (size != nullptr) *size = fileSize;
  if (fileSize > maxSize || fileSize > kMaxReadFileSize) {
    ::close(fd);
    return FileReadResult::TooLarge;
  }
  out.resize(static_cast<size_t>(fileSize));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank while it was read is as unreadable as one that could not be opened.
  if (done != out.size()) {
    out.clear();
    return FileReadResult::CannotOpen;
  }
  return FileReadResult::Ok;
}

}  // namespace platform
