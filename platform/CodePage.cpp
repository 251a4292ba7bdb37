#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>

namespace platform {

namespace {

// iconv_t keeps shift state and is not safe to share between threads, so each thread keeps its
// own pair of descriptors; opening one per call cost more than the conversion itself.
class Converter {
 public:
  Converter(const char* to, const char* from) : mCd(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(mCd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return mCd != reinterpret_cast<iconv_t>(-1); }
  // Converts the whole characters at the start of in (at most a few bytes) and returns how many
  // bytes they took: 0 when the first byte starts no character or only part of one.
  size_t ConvertSome(const char* in, size_t inLen, char (&buf)[16], size_t& outLen) {
    iconv(mCd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = buf;
    size_t srcLeft = inLen;
    size_t dstLeft = sizeof buf;
    // Stops at the first byte that is no whole character; what came before is converted.
    iconv(mCd, &src, &srcLeft, &dst, &dstLeft);
    outLen = sizeof buf - dstLeft;
    return inLen - srcLeft;
  }

 private:
  iconv_t mCd;
};

Converter& FromCp936() {
  thread_local Converter cv("UTF-16LE", "CP936");
  return cv;
}

Converter& ToCp936() {
  thread_local Converter cv("CP936", "UTF-16LE");
  return cv;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::u16string out;
  Converter& cv = FromCp936();
  char utf16[16];
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Most bytes above 0x7F lead a pair, but some are characters of their own (0x80 is the euro
    // sign): offer the converter at most two bytes and take what it made of them, so that one bad
    // pair costs one replacement character, not the whole name.
    size_t made = 0;
    const size_t taken =
        cv.Ok() ? cv.ConvertSome(bytes.data() + i, std::min<size_t>(2, bytes.size() - i), utf16, made) : 0;
    if (taken == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    for (size_t k = 0; k + 1 < made; k += 2)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(utf16[k]) | (static_cast<uint8_t>(utf16[k + 1]) << 8)));
    i += taken;
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view text, size_t maxBytes) {
  std::string out;
  Converter& cv = ToCp936();
  char piece[16];
  size_t i = 0;
  while (i < text.size()) {
    const char16_t u = text[i];
    if (u == 0) break;
    size_t units = 1;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) units = 2;
    size_t made = 0;
    if (u < 0x80) {
      piece[made++] = static_cast<char>(u);
    } else {
      const char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8),
                          static_cast<char>(text[i + units - 1] & 0xFF), static_cast<char>(text[i + units - 1] >> 8)};
      if (!cv.Ok() || cv.ConvertSome(in, units * 2, piece, made) != units * 2 || made == 0) {
        made = 0;
        piece[made++] = '?';
      }
    }
    if (out.size() + made > maxBytes) break;
    out.append(piece, made);
    i += units;
  }
  return out;
}

}  // namespace platform
