// config.ini and the debug log stay in the working directory as they always have, and move to
// the user's XDG folders only when the working directory cannot hold them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/DebugLog.h"
#include "platform/UserFolders.h"

namespace {

namespace fs = std::filesystem;

class UserFoldersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tavrin-folders-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "work");
    folders.work = (root / "work").string();
    folders.config = (root / "config" / "tavrin").string();
    folders.state = (root / "state" / "tavrin").string();
  }
  void TearDown() override {
    platform::StopDebugLogForTests();
    fs::remove_all(root);
  }
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p).put('\n');
  }
  static std::string Slurp(const fs::path& p) {
    std::fflush(nullptr);
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  platform::UserFolders folders;
};

TEST_F(UserFoldersFixture, ConfigIniIsFoundInTheWorkingDirectoryFirst) {
  struct Case {
    const char* what;
    bool inWork;
    bool inConfig;
    bool workExists;  // a working directory that is gone takes no files, even for root
    const char* expected;
  };
  const Case cases[] = {
      {"both hold one", true, true, true, "work"},
      {"only the user's folder holds one", false, true, true, "config"},
      {"none yet, writable working directory", false, false, true, "work"},
      {"none yet, working directory cannot take files", false, false, false, "config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    if (c.workExists) fs::create_directories(root / "work");
    if (c.inWork) Touch(root / "work" / "config.ini");
    if (c.inConfig) Touch(fs::path(folders.config) / "config.ini");
    const std::string expected = std::string(c.expected) == "work" ? folders.work : folders.config;
    EXPECT_EQ(folders.ConfigFolder(), expected);
  }
  // Without a home there is nowhere better than the working directory.
  platform::UserFolders homeless = folders;
  homeless.config.clear();
  EXPECT_EQ(homeless.ConfigFolder(), folders.work);
}

TEST_F(UserFoldersFixture, FoldersFollowTheXdgVariablesAndIgnoreRelativeOnes) {
  const char* saved[3];
  std::optional<std::string> keep[3];
  const char* names[3] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  struct Case {
    const char* config;  // nullptr: unset
    const char* state;
    const char* expectConfig;
    const char* expectState;
  };
  const Case cases[] = {
      {nullptr, nullptr, "/home/u/.config/tavrin", "/home/u/.local/state/tavrin"},
      {"/cfg", "/st", "/cfg/tavrin", "/st/tavrin"},
      {"cfg", "", "/home/u/.config/tavrin", "/home/u/.local/state/tavrin"},
  };
  ::setenv("HOME", "/home/u", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectConfig);
    c.config != nullptr ? ::setenv("XDG_CONFIG_HOME", c.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.state != nullptr ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    const platform::UserFolders f = platform::UserFolders::FromEnvironment();
    EXPECT_EQ(f.config, c.expectConfig);
    EXPECT_EQ(f.state, c.expectState);
    EXPECT_EQ(f.work, fs::current_path().string());
  }
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_TRUE(platform::UserFolders::FromEnvironment().config.empty());
  for (int i = 0; i < 3; ++i) keep[i] ? ::setenv(names[i], keep[i]->c_str(), 1) : ::unsetenv(names[i]);
}

TEST_F(UserFoldersFixture, TheLogGoesBesideItsMarkerElseToTheStateFolder) {
  const fs::path workLog = root / "work" / "save.log";
  const fs::path stateLog = fs::path(folders.state) / "save.log";

  // No marker anywhere: nothing is created.
  EXPECT_EQ(folders.StartDebugLog(), "");
  EXPECT_FALSE(fs::exists(workLog));
  EXPECT_FALSE(fs::exists(folders.state));

  // The marker in the working directory keeps the log there.
  Touch(root / "work" / "savelog.ini");
  ASSERT_EQ(folders.StartDebugLog(), workLog.string());
  DebugLogA("in work\n");
  platform::StopDebugLogForTests();
  EXPECT_EQ(Slurp(workLog), "in work\n");
  EXPECT_FALSE(fs::exists(folders.state));

  // A working directory where save.log cannot be created (here a folder stands in its way, which
  // refuses root too) sends the log to the state folder, created on the way.
  fs::remove(workLog);
  fs::create_directory(workLog);
  ASSERT_EQ(folders.StartDebugLog(), stateLog.string());
  DebugLogA("moved\n");
  platform::StopDebugLogForTests();
  EXPECT_EQ(Slurp(stateLog), "moved\n");

  // A marker in the configuration folder alone also logs to the state folder.
  fs::remove_all(root / "work");
  fs::create_directories(root / "work");
  fs::remove_all(root / "state");
  Touch(fs::path(folders.config) / "savelog.ini");
  ASSERT_EQ(folders.StartDebugLog(), stateLog.string());
  DebugLogA("from config\n");
  platform::StopDebugLogForTests();
  EXPECT_EQ(Slurp(stateLog), "from config\n");
  EXPECT_FALSE(fs::exists(workLog));
}

}  // namespace
