// Saving replaces the file whole, through symbolic links, and where the folder takes no new file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts direct entries only, and a symbolic link counts as one whether or not its target exists.
size_t Entries(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. The folder is cleared
    // first in case an earlier run with the same id left it behind.
    dir = fs::temp_directory_path() / ("tavrin-atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
  }
  void TearDown() override {
    // One test takes the write permission from this folder. It has to be given back first, or an
    // ordinary user could not remove the files inside.
    fs::permissions(dir / "a", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  fs::path dir;
};

}  // namespace

TEST_F(AtomicFile, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
  struct Case {
    const char* name;
    fs::path link;               // the path saved to
    fs::path real;               // the file that must receive the data
    bool realExists;             // false: the link dangles and the file is created
    std::function<void()> make;  // the links
  };
  const fs::path d = dir;
  // A relative link is resolved from the folder holding it, not from the working directory. In the
  // chain, a/link.spf leads to b/middle.spf, whose text "real.spf" means b/real.spf; resolved from
  // the first link's folder it would wrongly be a/real.spf.
  const Case cases[] = {
      {"link beside its target", d / "a/link.spf", d / "a/real.spf", true,
       [d] { fs::create_symlink("real.spf", d / "a/link.spf"); }},
      {"relative link into another folder", d / "a/link.spf", d / "b/real.spf", true,
       [d] { fs::create_symlink("../b/real.spf", d / "a/link.spf"); }},
      {"absolute link", d / "a/link.spf", d / "b/real.spf", true,
       [d] { fs::create_symlink(d / "b/real.spf", d / "a/link.spf"); }},
      {"link to a link", d / "a/link.spf", d / "b/real.spf", true,
       [d] {
         fs::create_symlink("../b/middle.spf", d / "a/link.spf");
         fs::create_symlink("real.spf", d / "b/middle.spf");
       }},
      {"dangling link", d / "a/link.spf", d / "b/new.spf", false,
       [d] { fs::create_symlink("../b/new.spf", d / "a/link.spf"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the path a/link.spf, and creating a link where one exists fails, so each
    // case starts with empty folders.
    fs::remove_all(dir / "a");
    fs::remove_all(dir / "b");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    if (c.realExists) std::ofstream(c.real) << "old";
    c.make();
    // The link's text and the entry counts are taken after the links are made and before the save,
    // so only the save can change them.
    const fs::path linkText = fs::read_symlink(c.link);
    const size_t aBefore = Entries(dir / "a"), bBefore = Entries(dir / "b");

    ASSERT_TRUE(platform::WriteFileAtomically(c.link.string(), "new content"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.link))) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(c.link), linkText);
    EXPECT_EQ(Slurp(c.real), "new content");
    // Only a dangling link may add an entry. There the counts before are 1 and 0, and the created
    // target makes the sum 2; with an existing target the sum must not move.
    EXPECT_EQ(Entries(dir / "a") + Entries(dir / "b"), aBefore + bBefore + (c.realExists ? 0 : 1))
        << "no temporary file left behind";
  }
}

// A writable file in a folder that takes no new file is rewritten in place; a new file there
// cannot be made at all. Run as an ordinary user (root may write into any folder).
TEST_F(AtomicFile, AFolderThatTakesNoNewFileStillLetsItsFilesBeSaved) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  const fs::path file = dir / "a/keep.spf";
  // The old text is longer on purpose: rewriting in place without cutting the file would leave
  // "new content, longer than the new".
  std::ofstream(file) << "old content, longer than the new";
  if (root) {
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((dir / "a").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  // Without write permission a folder accepts no new entries, while its existing files can still
  // be opened for writing. This rules out a temporary file beside the target.
  fs::permissions(dir / "a", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Packs both outcomes into one number that fits an exit status: bit 1 for the existing file, bit
  // 2 for the new one. The expected result is 1.
  auto save = [&] {
    const bool inPlace = platform::WriteFileAtomically(file.string(), "new");
    const bool created = platform::WriteFileAtomically((dir / "a/other.spf").string(), "x");
    return (inPlace ? 1 : 0) | (created ? 2 : 0);
  };
  int result = 0;
  if (root) {
    // Only the child gives up root, so the parent keeps the rights it needs to check and clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, because after setuid the process may no longer change it. _exit ends
      // the child without running the test program's own exit handling, and 100 cannot be mistaken
      // for a result of save, which lies between 0 and 3.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
      ::_exit(save());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    result = WEXITSTATUS(status);
    ASSERT_NE(result, 100) << "could not become an ordinary user";
  } else {
    result = save();
  }
  EXPECT_EQ(result & 1, 1) << "the existing file is saved in place";
  EXPECT_EQ(result & 2, 0) << "a new file cannot be made in the folder";
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_EQ(Entries(dir / "a"), 1u);
}
