// The hidapi transport tells a device node this user may not open apart from one that is missing,
// so that the tools can point to the access rule. Device nodes are stood in for by plain files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/HidApiTransport.h"

namespace {

namespace fs = std::filesystem;

// Runs FirstDeniedNode as a user without privileges: root opens every file whatever its mode, so
// as root the check runs in a child that has dropped to "nobody".
std::string FirstDeniedAsUser(const std::vector<std::string>& nodes) {
  if (::geteuid() != 0) return device::HidApiTransport::FirstDeniedNode(nodes);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string r = device::HidApiTransport::FirstDeniedNode(nodes);
    const bool ok = ::write(fds[1], r.data(), r.size()) == static_cast<ssize_t>(r.size());
    ::_exit(ok ? 0 : 3);
  }
  ::close(fds[1]);
  std::string r;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return r;
}

TEST(HidApiTransport, FirstDeniedNodeFindsTheNodeThisUserMayNotOpen) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-hidaccess-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  const std::string open = (dir / "hidraw0").string();    // what the access rule makes of a node
  const std::string closed = (dir / "hidraw1").string();  // a node left to root
  const std::string closed2 = (dir / "hidraw2").string();
  const std::string missing = (dir / "hidraw9").string();  // unplugged between listing and opening
  for (const std::string& f : {open, closed, closed2}) std::ofstream(f) << "";
  ::chmod(open.c_str(), 0666);
  ::chmod(closed.c_str(), ::geteuid() == 0 ? 0600 : 0000);
  ::chmod(closed2.c_str(), ::geteuid() == 0 ? 0600 : 0000);

  struct Case {
    std::vector<std::string> nodes;
    std::string denied;
  };
  const Case cases[] = {
      {{}, ""},
      {{open}, ""},
      {{missing}, ""},
      {{closed}, closed},
      {{missing, open, closed}, closed},
      {{closed2, closed}, closed2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.nodes));
    EXPECT_EQ(FirstDeniedAsUser(c.nodes), c.denied);
  }
  fs::remove_all(dir);
}

}  // namespace
