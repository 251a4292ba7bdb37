#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Symbolic links are followed to the file they name, so that a save replaces that file and the
// link stays a link. A dangling link names the file to create; a loop gives up after as many
// steps as the system allows and leaves the path as it is.
fs::path RealTarget(const fs::path& path) {
  fs::path p = path;
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  const fs::path real = fs::weakly_canonical(p, ec);
  return ec ? p : real;
}

// The fallback for a folder that takes no new file while the file itself may be written: the
// file is rewritten where it is. Not atomic, but the only way such a file can be saved at all.
bool WriteInPlace(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  const fs::path target = RealTarget(fs::path(path));
  const std::string targetName = target.string();
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string hidden = ".";
  hidden.append(target.filename().string());
  hidden.append(".XXXXXX");
  const std::string pattern = (folder / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
    struct stat st {};
    if (folderRefuses && ::stat(targetName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(targetName.c_str(), W_OK) == 0)
      return WriteInPlace(targetName, data);
    return false;
  }

  bool ok = WriteAll(fd, data);
  // The data must be on disk before the rename makes them the file.
  if (ok && ::fsync(fd) != 0) ok = false;
  // mkstemp makes the file private; keep the mode of the file being replaced, or make a new file
  // readable like any other the user saves.
  if (ok) {
    struct stat old {};
    ::fchmod(fd, ::stat(targetName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), targetName.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace platform
