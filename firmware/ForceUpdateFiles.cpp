#include "firmware/ForceUpdateFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DebugLog.h"

namespace firmware {
namespace {

// 2 and 4 are the numbers of steps this program has no need of (an image that cannot be loaded
// or locked); they stay reserved so that a reported code always means the same step.
enum Step { kNotFound = 1, kNotLoadable = 2, kEmpty = 3, kNotLockable = 4, kNotCreatable = 5, kShortWrite = 6 };

}  // namespace

std::string ForceUpdateFiles::TempRoot() {
  const char* tmp = std::getenv("TMP");
  return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

int ForceUpdateFiles::WriteImage(const ImageSource& source, const char* resource, const std::string& path) {
  const auto image = source.Find(resource);
  if (!image) return kNotFound;
  if (image->empty()) return kEmpty;
  // A fresh file only: never follow a link or write into a file someone put there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kNotCreatable;
  // The update reads the file back at once: it must be whole on disk.
  const bool synced =
      platform::WriteAll(fd, {reinterpret_cast<const char*>(image->data()), image->size()}) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return synced && closed ? 0 : kShortWrite;
}

int ForceUpdateFiles::Prepare(const ImageSource& source) {
  Remove();
  const std::string root = TempRoot();
  DebugLogA("tmp dir is %s\n", root.c_str());
  std::vector<char> templ(root.begin(), root.end());
  const std::string tail = "/tavrin-update-XXXXXX";
  templ.insert(templ.end(), tail.begin(), tail.end());
  templ.push_back('\0');
  if (::mkdtemp(templ.data()) == nullptr) {
    DebugLogA("cannot make a folder in %s: errno %d\n", root.c_str(), errno);
    return kNotCreatable;
  }
  mFolder = templ.data();
  mMcuPath = mFolder + "/" + kMcuName;
  mFlashPath = mFolder + "/" + kFlashName;
  int code = WriteImage(source, kMcuResource, mMcuPath);
  if (code == 0) {
    code = WriteImage(source, kFlashResource, mFlashPath);
    if (code != 0) code += kShortWrite;
  }
  if (code != 0) Remove();
  return code;
}

void ForceUpdateFiles::Remove() {
  if (mFolder.empty()) return;
  ::unlink(mMcuPath.c_str());
  ::unlink(mFlashPath.c_str());
  if (::rmdir(mFolder.c_str()) != 0) DebugLogA("cannot remove %s: errno %d\n", mFolder.c_str(), errno);
  mFolder.clear();
  mMcuPath.clear();
  mFlashPath.clear();
}

}  // namespace firmware
