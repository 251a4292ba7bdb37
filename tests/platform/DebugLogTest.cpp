/*
 * Runs the debug log against a fresh folder and compares the file byte for byte. Wide lines are
 * stored as two bytes per character, low byte first, while narrow lines keep their single bytes,
 * so one file can hold both forms. The log is state shared by the whole process: a test starts it,
 * writes, and reads the file while it is still open, and the fixture stops it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/DebugLog.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
  // The log is normally still open at this point, so buffered text has to be flushed before the
  // file is read.
  std::fflush(nullptr);
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DebugLogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tavrin-logtest-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Stopping comes before removing the folder, and it keeps a started log from leaking into the
    // next test, where a write may be expected to return 0.
    platform::StopDebugLogForTests();
    fs::remove_all(dir);
  }
  fs::path dir;
};

}  // namespace

TEST_F(DebugLogFixture, WithoutTheMarkerNothingIsWritten) {
  EXPECT_FALSE(platform::StartDebugLogIfMarked(dir.string()));
  EXPECT_EQ(DebugLog(L"hello %d\n", 1), 0);
  EXPECT_EQ(DebugLogA("hello %d\n", 1), 0);
  EXPECT_FALSE(fs::exists(dir / "save.log"));
}

TEST_F(DebugLogFixture, MarkerEmptiesTheLogAndWritesUtf16LeWithoutBom) {
  std::ofstream(dir / "savelog.ini").put('\n');
  std::ofstream(dir / "save.log") << "left over from the last run";
  ASSERT_TRUE(platform::StartDebugLogIfMarked(dir.string()));
  // The return value counts characters, not bytes: A, U+4E2D and the line end give 3 but take 6
  // bytes in the file.
  EXPECT_EQ(DebugLog(L"A%ls\n", L"\u4e2d"), 3);
  EXPECT_EQ(DebugLogA("b%d", 7), 2);
  const std::string bytes = ReadBytes(dir / "save.log");
  // The length is given because the text contains zero bytes: 6 bytes for the wide line plus 2 for
  // the narrow "b7".
  const std::string expected("A\0\x2d\x4e\n\0b7", 8);
  EXPECT_EQ(bytes, expected);
}

TEST_F(DebugLogFixture, TextIsWrittenExactlyAsFormattedAndCutAt1023) {
  ASSERT_TRUE(platform::StartDebugLog((dir / "save.log").string()));
  // A percent sign in the formatted text is not formatted a second time.
  EXPECT_EQ(DebugLog(L"%ls", L"50%d done %s"), 12);
  const std::wstring longLine(3000, L'x');
  EXPECT_EQ(DebugLog(L"%ls", longLine.c_str()), 1023);
  const std::string longNarrow(3000, 'y');
  EXPECT_EQ(DebugLogA("%s", longNarrow.c_str()), 1023);
  const std::string bytes = ReadBytes(dir / "save.log");
  ASSERT_EQ(bytes.size(), 24u + 2 * 1023 + 1023);
  std::string first;
  for (size_t i = 0; i < 24; i += 2) first += bytes[i];
  EXPECT_EQ(first, "50%d done %s");
}

TEST_F(DebugLogFixture, ConcurrentWritersNeverMixTheirLines) {
  ASSERT_TRUE(platform::StartDebugLog((dir / "save.log").string()));
  auto writer = [](wchar_t c) {
    const std::wstring line = std::wstring(40, c) + L"\n";
    for (int i = 0; i < 300; ++i) DebugLog(L"%ls", line.c_str());
  };
  std::thread a(writer, L'a'), b(writer, L'b');
  a.join();
  b.join();
  const std::string bytes = ReadBytes(dir / "save.log");
  // Two writers with 300 lines of 41 characters at two bytes each give 49200 bytes. The size
  // reveals lost or doubled text; the loop below reveals lines that were mixed.
  ASSERT_EQ(bytes.size(), 2u * 600 * 41);
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 2) text += bytes[i];
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    ASSERT_TRUE(line == std::string(40, 'a') || line == std::string(40, 'b')) << line;
    start = end + 1;
  }
}

// Narrow text in a wide line (paths, names) is UTF-8 whatever the program's locale; text that is
// no encoding at all is marked, and the line keeps its end either way.
TEST_F(DebugLogFixture, NarrowTextKeepsTheWholeLineUnderTheCLocale) {
  ASSERT_TRUE(platform::StartDebugLog((dir / "save.log").string()));
  struct Case {
    const char* path;
    std::u16string line;
  };
  // In the last case the bytes are not valid UTF-8: the mark replaces the argument, the rest of
  // the text is left out, and only the line end is kept.
  const Case cases[] = {
      {"/tmp/M\xC3\xBCller/FLASH_UPG.BIN", u"Open file /tmp/M\u00FCller/FLASH_UPG.BIN success!\n"},
      {"/tmp/\xE5\x8E\x85.spf", u"Open file /tmp/\u5385.spf success!\n"},
      {"/tmp/\xFF\xFE.spf", u"Open file \uFFFD\n"},
  };
  std::u16string expected;
  for (const Case& c : cases) {
    DebugLog(L"Open file %s success!\n", c.path);
    expected += c.line;
  }
  DebugLog(L"next\n");
  expected += u"next\n";
  const std::string bytes = ReadBytes(dir / "save.log");
  std::u16string text;
  // Joins each pair of bytes, low byte first: 0x85 and 0x53 become 0x5385. The casts to unsigned
  // char matter, since a negative char would spread its sign bits over the upper half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  EXPECT_TRUE(text == expected);
}

// The console copy goes where the program says: the command-line tool keeps standard output for
// its result.
TEST_F(DebugLogFixture, TheConsoleCopyGoesWhereTheProgramSays) {
  std::FILE* console = std::tmpfile();
  ASSERT_NE(console, nullptr);
  platform::SetDebugLogConsole(console);
  ASSERT_TRUE(platform::StartDebugLog((dir / "save.log").string()));
  DebugLog(L"wide %d\n", 1);
  DebugLogA("narrow %d\n", 2);
  platform::StopDebugLogForTests();
  // The console setting outlasts the test, so it is pointed back at standard output before the
  // temporary file is closed.
  platform::SetDebugLogConsole(stdout);
  std::rewind(console);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, console);
  std::fclose(console);
  EXPECT_EQ(std::string(buf, n), "wide 1\nnarrow 2\n");
}
