/*
 * Works out the folders for config.ini and the debug log, and creates missing ones when the log
 * needs them. FromEnvironment fills in the paths once, while ConfigFolder and StartDebugLog look
 * at the disk on each call, so their answers can change as files appear. An empty path stands for
 * an unknown folder, which the helpers here turn down.
 */
#include "platform/UserFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/DebugLog.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppFolder = "tavrin";

// A base directory from its variable, or from HOME and the default below it. The base directory
// rules count a relative path in the variable as unset.
std::string BaseFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return (fs::path(value) / kAppFolder).string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return (fs::path(home) / underHome / kAppFolder).string();
  return {};
}

bool HasFile(const std::string& dir, const char* name) {
  std::error_code ec;
  return !dir.empty() && fs::exists(fs::path(dir) / name, ec);
}

std::string StartIn(const std::string& dir) {
  if (dir.empty()) return {};
  const std::string path = (fs::path(dir) / "save.log").string();
  return platform::StartDebugLog(path) ? path : std::string();
}

}  // namespace

UserFolders UserFolders::FromEnvironment() {
  UserFolders f;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) f.work = cwd.string();
  f.config = BaseFolder("XDG_CONFIG_HOME", ".config");
  f.state = BaseFolder("XDG_STATE_HOME", ".local/state");
  return f;
}

std::string UserFolders::ConfigFolder() const {
  if (HasFile(work, "config.ini")) return work;
  if (HasFile(config, "config.ini")) return config;
  // Without a configuration folder the working directory is the answer even if it is not writable,
  // or is empty.
  if (config.empty() || (!work.empty() && IsWritableFolder(work))) return work;
  return config;
}

std::string UserFolders::StartDebugLog() const {
  if (HasFile(work, "savelog.ini")) {
    std::string path = StartIn(work);
    if (path.empty() && MakeFolders(state)) path = StartIn(state);
    return path;
  }
  if (HasFile(config, "savelog.ini") && MakeFolders(state)) return StartIn(state);
  return {};
}

bool IsWritableFolder(const std::string& dir) {
  // Creating an entry in a folder takes search permission as well as write permission.
  return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolders(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  const fs::path target(dir);
  fs::path built;
  for (const fs::path& part : target) {
    // For "/home/u/.config/tavrin" this grows through "/", "/home" and "/home/u". Folders that
    // already exist are skipped, so their permissions stay as they are.
    built /= part;
    if (fs::is_directory(built, ec)) continue;
    if (!fs::create_directory(built, ec) || ec) return fs::is_directory(dir, ec);
    fs::permissions(built, fs::perms::owner_all, ec);
  }
  return fs::is_directory(dir, ec);
}

}  // namespace platform
