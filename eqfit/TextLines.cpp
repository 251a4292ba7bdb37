/*
 * Brings the bytes of a text file to UTF-8 and cuts them into trimmed lines. SplitTextLines
 * converts through TextAsUtf8 first, so its scan needs to know no-break spaces in their UTF-8 form
 * alone.
 */
#include "eqfit/TextLines.h"

#include <cstdint>

namespace eqfit {

namespace {

// Each lead byte tells how many continuation bytes follow and gives the top bits of the code
// point; every continuation adds six more. C3 A9 gives 3, then 0xE9.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a character cut off by the end of the
    // text is refused.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string TextAsUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // The choice is made for the whole file: a single invalid sequence has all of it read as
  // Latin-1.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII go over whole; each byte above it becomes its two-byte form.
    const size_t start = i;
    while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80) ++i;
    out.append(bytes.data() + start, i - start);
    if (i == bytes.size()) break;
    const auto b = static_cast<uint8_t>(bytes[i++]);
    // The top two bits go into the first byte and the low six into the second: E9 becomes C3 A9.
    const char pair[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    out.append(pair, 2);
  }
  return out;
}

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  const std::string text = TextAsUtf8(bytes);
  std::vector<std::string> lines;
  std::string cur;
  auto finish = [&] {
    size_t a = 0, b = cur.size();
    while (a < b && cur[a] == ' ') ++a;
    while (b > a && cur[b - 1] == ' ') --b;
    lines.emplace_back(cur, a, b - a);
    cur.clear();
  };
  // Bytes that end a line or become a space; everything else is copied in runs.
  const auto plain = [](char c) {
    // C2 and E2 stop a run because they may begin a no-break space.
    return c != '\r' && c != '\n' && c != '\t' && c != '\f' && c != '\v' && c != '\0' && c != '\xC2' && c != '\xE2';
  };
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && plain(text[i])) ++i;
    cur.append(text, start, i - start);
    if (i == text.size()) break;
    const char c = text[i];
    if (c == '\r') {
      finish();
      // CR and LF together end one line; without the skip, the LF would add an empty one.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      finish();
    } else if (c == '\t' || c == '\f' || c == '\v' || c == '\0') {
      cur.push_back(' ');
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      cur.push_back(' ');
      ++i;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\xAF') {
      cur.push_back(' ');
      i += 2;
    } else {
      // The lead byte of some other character, such as the C2 of a degree sign, is copied alone;
      // its remaining bytes follow in the next run.
      cur.push_back(c);
    }
    ++i;
  }
  // Keeps a last line that has no line end, while a text ending in a line break gains no extra
  // empty line.
  if (!cur.empty()) finish();
  return lines;
}

}  // namespace eqfit
