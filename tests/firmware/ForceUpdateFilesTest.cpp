// The forced update's two images written to a private folder, the error codes of each step, and
// nothing left behind on any path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "firmware/BuiltInImages.h"
#include "firmware/ForceUpdateFiles.h"

using firmware::ForceUpdateFiles;
namespace fs = std::filesystem;

namespace {

// Images by resource name; a name missing from the map is not found.
class MapSource : public firmware::ImageSource {
 public:
  std::map<std::string, std::vector<uint8_t>> images;
  std::optional<std::span<const uint8_t>> Find(const std::string& name) const override {
    const auto it = images.find(name);
    if (it == images.end()) return std::nullopt;
    // The span points into the map's own vector, so images must stay alive and unchanged while the
    // result is in use. An empty vector still counts as found, which is how the tests tell an
    // empty image from an absent one.
    return std::span<const uint8_t>(it->second);
  }
};

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Points TMP at a folder of its own for the length of a test, so that anything ForceUpdateFiles
// leaves behind can be seen by looking into root. Tests must not rely on the TMP of the
// surrounding process, which is put back at the end.
class ForceUpdateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. The path is worked out
    // before TMP is changed, as the system's temporary folder may depend on that variable.
    root = fs::temp_directory_path() / ("tavrin-fuf-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const char* old = std::getenv("TMP");
    // Copied into a string because the pointer from getenv may become invalid once setenv is
    // called. An empty optional means that TMP was not set, which is different from set to
    // nothing.
    if (old != nullptr) oldTmp = old;
    ::setenv("TMP", root.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp) {
      ::setenv("TMP", oldTmp->c_str(), 1);
    } else {
      ::unsetenv("TMP");
    }
    // Gives the owner full rights first, so that remove_all can empty the folder whatever rights a
    // test left on it.
    fs::permissions(root, fs::perms::owner_all);
    fs::remove_all(root);
  }
  bool RootIsEmpty() const { return fs::is_empty(root); }

  fs::path root;
  std::optional<std::string> oldTmp;
  // The two images differ in length and content, so files written under each other's name would be
  // noticed.
  const std::vector<uint8_t> mcu{1, 0x35, 9, 8, 7, 6, 5};
  const std::vector<uint8_t> flash{2, 0x35, 4, 3, 2, 1};
};

}  // namespace

TEST_F(ForceUpdateFilesTest, BothImagesLandWholeInAPrivateFolderAndGoAway) {
  MapSource source;
  source.images = {{firmware::kMcuResource, mcu}, {firmware::kFlashResource, flash}};
  // Declared outside the block so that the path outlives the object and can be checked after its
  // destructor has run.
  std::string folder;
  {
    ForceUpdateFiles files;
    ASSERT_EQ(files.Prepare(source), 0);
    folder = files.Folder();
    EXPECT_EQ(fs::path(folder).parent_path(), root) << "made under $TMP";
    EXPECT_EQ(fs::path(files.McuPath()).filename(), "MCU_UPG.bin");
    EXPECT_EQ(fs::path(files.FlashPath()).filename(), "FLASH_UPG.bin");
    EXPECT_EQ(ReadAll(files.McuPath()), mcu);
    EXPECT_EQ(ReadAll(files.FlashPath()), flash);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the bits for the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "no other user may read or plant files there";
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(RootIsEmpty()) << "the object takes its files and folder with it";
}

TEST_F(ForceUpdateFilesTest, EachFailingStepHasItsCodeAndLeavesNothing) {
  const std::vector<uint8_t> none;
  // The code tells which step failed: 1 and 7 for an image that is not found, 3 and 9 for one that
  // is empty, the MCU image being handled first.
  const struct {
    const char* what;
    std::map<std::string, std::vector<uint8_t>> images;
    int code;
  } cases[] = {
      {"a build without images", {}, 1},
      {"an empty MCU image", {{firmware::kMcuResource, none}, {firmware::kFlashResource, flash}}, 3},
      {"no flash image: the MCU file already written goes too", {{firmware::kMcuResource, mcu}}, 7},
      {"an empty flash image", {{firmware::kMcuResource, mcu}, {firmware::kFlashResource, none}}, 9},
  };
  for (const auto& c : cases) {
    MapSource source;
    source.images = c.images;
    ForceUpdateFiles files;
    EXPECT_EQ(files.Prepare(source), c.code) << c.what;
    EXPECT_TRUE(files.Folder().empty()) << c.what;
    // The object is still alive here, so Prepare itself must have cleaned up after the failure and
    // not left it to the destructor.
    EXPECT_TRUE(RootIsEmpty()) << c.what;
  }
}

TEST_F(ForceUpdateFilesTest, AFolderThatCannotBeMadeIsTheMcuFileStep) {
  MapSource source;
  source.images = {{firmware::kMcuResource, mcu}, {firmware::kFlashResource, flash}};
  ::setenv("TMP", (root / "missing").c_str(), 1);
  ForceUpdateFiles files;
  // Both images are present, so the code can come only from TMP naming a folder that does not
  // exist. Making the folder has no code of its own and shares 5 with the MCU file.
  EXPECT_EQ(files.Prepare(source), 5);
  EXPECT_TRUE(RootIsEmpty());
}

TEST_F(ForceUpdateFilesTest, WithoutTmpTheSystemFolderIsUsed) {
  ::unsetenv("TMP");
  EXPECT_EQ(ForceUpdateFiles::TempRoot(), "/tmp");
}

TEST(BuiltInImages, TheBuildSaysWhetherItCarriesImages) {
  firmware::BuiltInImages images;
  const bool mcu = images.Find(firmware::kMcuResource).has_value();
  const bool flash = images.Find(firmware::kFlashResource).has_value();
  // A build carries both images or neither, and Present has to agree with what Find returns for
  // each.
  EXPECT_EQ(mcu, firmware::BuiltInImages::Present());
  EXPECT_EQ(flash, firmware::BuiltInImages::Present());
  EXPECT_FALSE(images.Find("IDR_OTHER").has_value());
  if (mcu) {
    // An image that is present must have content; Prepare would turn down an empty one with code 3
    // or 9.
    EXPECT_FALSE(images.Find(firmware::kMcuResource)->empty());
  }
}
