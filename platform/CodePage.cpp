#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// One conversion descriptor per call: iconv_t keeps shift state and is not safe to share
// between threads, and names are converted rarely.
class Converter {
 public:
  Converter(const char* to, const char* from) : mCd(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(mCd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return mCd != reinterpret_cast<iconv_t>(-1); }
  // Converts in whole; false when the input holds something the target cannot take.
  bool Convert(const char* in, size_t inLen, std::string& out) {
    iconv(mCd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buf(inLen * 4 + 8);
    char* src = const_cast<char*>(in);
    char* dst = buf.data();
    size_t srcLeft = inLen;
    size_t dstLeft = buf.size();
    const size_t r = iconv(mCd, &src, &srcLeft, &dst, &dstLeft);
    if (r == static_cast<size_t>(-1)) return false;
    out.assign(buf.data(), buf.size() - dstLeft);
    return true;
  }

 private:
  iconv_t mCd;
};

std::string ToBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::u16string out;
  Converter cv("UTF-16LE", "CP936");
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // A lead byte takes one trail byte; convert the pair alone so one bad pair costs one
    // replacement character, not the whole name.
    std::string utf16;
    if (cv.Ok() && i + 1 < bytes.size() && cv.Convert(bytes.data() + i, 2, utf16) && utf16.size() >= 2) {
      for (size_t k = 0; k + 1 < utf16.size(); k += 2)
        out.push_back(
            static_cast<char16_t>(static_cast<uint8_t>(utf16[k]) | (static_cast<uint8_t>(utf16[k + 1]) << 8)));
      i += 2;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
    }
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view text, size_t maxBytes) {
  std::string out;
  Converter cv("CP936", "UTF-16LE");
  size_t i = 0;
  while (i < text.size()) {
    const char16_t u = text[i];
    if (u == 0) break;
    size_t units = 1;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) units = 2;
    std::string piece;
    if (u < 0x80) {
      piece.push_back(static_cast<char>(u));
    } else if (!cv.Ok() || !cv.Convert(ToBytes(text.substr(i, units)).data(), units * 2, piece) || piece.empty()) {
      piece.assign(1, '?');
    }
    if (out.size() + piece.size() > maxBytes) break;
    out += piece;
    i += units;
  }
  return out;
}

}  // namespace platform
