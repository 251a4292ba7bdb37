#include <gtest/gtest.h>

#include "platform/CodePage.h"

using platform::Cp936ToUtf16;
using platform::Utf16ToCp936;

// 0x80 is a character of its own in CP936 (the euro sign), not the lead byte of a pair: a name
// ending in it, or with it before a pair, used to read back with a replacement character.
TEST(CodePage, SingleByteCharactersAboveAsciiAndDamagedPairs) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\x80", u"\u20AC"},
      {"Club\x80", u"Club\u20AC"},
      {"\x80\x81\x40", u"\u20AC\u4E02"},
      {"\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {"AB\xD6", u"AB\uFFFD"},        // a lead byte with nothing after it
      {"\xFF\x41", u"\uFFFD\u0041"},  // no character starts with 0xFF; the A after it survives
      {std::string("\xD6\xD0\0\xCE\xC4", 5), u"\u4E2D"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp936ToUtf16(c.bytes), c.text) << c.bytes;

  const std::u16string euros = u"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC";
  EXPECT_EQ(Utf16ToCp936(euros, 16), std::string(8, '\x80'));
  EXPECT_EQ(Cp936ToUtf16(Utf16ToCp936(euros, 16)), euros);
}
