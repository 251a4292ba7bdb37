#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqfit/TextLines.h"

namespace {

using Lines = std::vector<std::string>;

// Each case puts a special byte at a run's start, middle or end, where the splitter switches
// between copying runs and handling one byte.
TEST(TextLines, SplitsTrimsAndMakesSpaces) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {"  x  y  \n", {"x  y"}},
      {"\tx\ty\f\vz\t", {"x y  z"}},
      {std::string("a\0b", 3), {"a b"}},
      {"1\xC2\xA0" "000 Hz", {"1 000 Hz"}},
      {"1\xE2\x80\xAF" "000", {"1 000"}},
      // A lead byte of those spaces followed by something else stays as it is.
      {"\xC2\xA9 x", {"\xC2\xA9 x"}},
      {"x\xE2\x80", {"x\xC3\xA2\xC2\x80"}},
      {"\xE2\x82\xAC 5", {"\xE2\x82\xAC 5"}},
      {"\xEF\xBB\xBF" "a\nb", {"a", "b"}},
      {"\xEF\xBB\xBF", {}},
      // Not UTF-8: each byte above ASCII becomes its character in Latin-1.
      {"caf\xE9\n\xB5s", {"caf\xC3\xA9", "\xC2\xB5s"}},
      // A Latin-1 no-break space is one too.
      {"\xA0x\xA0y", {"x y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(eqfit::SplitTextLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(TextLines, KeepsValidUtf8AndReadsTheRestAsLatin1) {
  EXPECT_EQ(eqfit::TextAsUtf8("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(eqfit::TextAsUtf8("gr\xFC\xDF"), "gr\xC3\xBC\xC3\x9F");
  // Overlong forms and surrogates are not UTF-8.
  EXPECT_EQ(eqfit::TextAsUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
  EXPECT_EQ(eqfit::TextAsUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");
}

}  // namespace
