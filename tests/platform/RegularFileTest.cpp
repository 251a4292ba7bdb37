#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/RegularFile.h"

namespace fs = std::filesystem;
using platform::FileReadResult;
using platform::ReadRegularFile;

// The limit is inclusive, the size is reported for a file refused as too large (the image loaders
// log it), and the bytes arrive exactly, zero bytes included.
TEST(RegularFile, ReadsWholeFilesUpToTheLimit) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-regular-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string bytes("ab\0\xff\ncd", 7);
  const fs::path path = dir / "f.bin";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  std::string out = "left over";
  uint64_t size = 0;
  EXPECT_EQ(ReadRegularFile(path.string(), 7, out, &size), FileReadResult::Ok);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(size, 7u);

  out = "left over";
  size = 0;
  EXPECT_EQ(ReadRegularFile(path.string(), 6, out, &size), FileReadResult::TooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(size, 7u);

  EXPECT_EQ(ReadRegularFile((dir / "missing").string(), 100, out), FileReadResult::CannotOpen);
  EXPECT_EQ(ReadRegularFile(dir.string(), 100, out), FileReadResult::CannotOpen);
  fs::remove_all(dir);
}
