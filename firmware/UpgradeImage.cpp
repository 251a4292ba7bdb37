/*
 * Turns upgrade files into checked FirmwareImage objects, either one image per file or an MCU and
 * a DSP image from one merged file. The path loaders read the whole file under a size limit and
 * hand its bytes to the same checks the in-memory loaders use, so both ways accept the same data.
 * SplitImage cuts an image up, and its caller then compares model, checksum and, where it matters,
 * type. Outputs are emptied first and again after a failed check, so they hold an image only with
 * LOAD_OK.
 */
#include "firmware/UpgradeImage.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "platform/DebugLog.h"
#include "platform/RegularFile.h"

namespace firmware {
namespace {

std::string Upper(std::string s) {
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char above 0x7F may be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Reads an image file whole. A path that is no regular file cannot be opened; a file above the
// loader's limit is an invalid image and is not read at all.
int ReadImageFile(const std::string& path, uint64_t maxSize, std::string& bytes, uint64_t& size) {
  size = 0;
  switch (platform::ReadRegularFile(path, maxSize, bytes, &size)) {
    case platform::FileReadResult::Ok:
      return LOAD_OK;
    case platform::FileReadResult::TooLarge:
      return LOAD_INVALID;
    case platform::FileReadResult::CannotOpen:
      break;
  }
  return LOAD_CANNOT_OPEN;
}

// Each byte is widened before its shift, as a byte of 0x80 or more moved up 24 places would not
// fit an int. The bytes 00 00 01 2C give 300.
uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Adds up plain byte values. Even 2 MiB of 0xFF comes to 534773760, so no file within the size
// limits wraps the 32-bit sum.
uint32_t Sum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// Splits one image laid out as type, model, HEAD[4], payload, trailer[4], checksum (n >= 14
// bytes) and returns the computed and stored checksums.
void SplitImage(const uint8_t* p, size_t n, FirmwareImage& out, uint32_t& computed, uint32_t& stored) {
  out.type = p[0];
  out.model = p[1];
  std::copy(p + 2, p + 6, out.head.begin());
  // For n = 20 the payload is the 6 bytes at offsets 6 to 11, and the checksum covers the first 16
  // bytes, trailer included. With n = 14 the payload is empty; a smaller n would put its end
  // before its start.
  out.payload.assign(p + 6, p + n - 8);
  computed = Sum(p, n - 4);
  stored = BigEndian32(p + n - 4);
}

enum class SingleKind { Mcu, Dsp };

int CheckSingle(std::string_view file, uint8_t model, FirmwareImage& out, SingleKind kind) {
  out = FirmwareImage{};
  // Anything shorter than its header and trailer has no image in it.
  if (file.size() < kImageOverhead || file.size() > kMaxSingleImageSize) {
    if (kind == SingleKind::Dsp) DebugLog(L"UPG_FILE_INVALIE!\n");
    return LOAD_INVALID;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  uint32_t computed = 0, stored = 0;
  SplitImage(bytes, file.size(), out, computed, stored);
  DebugLog(kind == SingleKind::Mcu ? L"cal MCU encrypt_checksum=0x%x!\n" : L"cal FLASH checksum=0x%x!\n", computed);
  DebugLog(L"encrypt_checksum=0x%x!\n", stored);

  const bool typeOk = kind == SingleKind::Dsp || out.type == 1;
  if (typeOk && out.model == model && computed == stored) return LOAD_OK;
  if (kind == SingleKind::Dsp) DebugLog(L"UPG_FILE_INVALIE!\n");
  // SplitImage has already filled out, so a rejected image must be wiped before returning.
  out = FirmwareImage{};
  return LOAD_INVALID;
}

int LoadSingle(const std::string& path, uint8_t model, FirmwareImage& out, SingleKind kind) {
  out = FirmwareImage{};
  std::string bytes;
  uint64_t size = 0;
  const int read = ReadImageFile(path, kMaxSingleImageSize, bytes, size);
  if (read == LOAD_CANNOT_OPEN) return LOAD_CANNOT_OPEN;
  DebugLog(L"Open file %s success!\n", path.c_str());
  if (kind == SingleKind::Dsp && platform::DebugLogEnabled()) {
    const std::string name = FileNameOf(path);
    const std::wstring wide(name.begin(), name.end());
    DebugLog(L"%ls file size is %ld\n", wide.c_str(), static_cast<long>(size));
  }
  if (read != LOAD_OK) {
    if (kind == SingleKind::Dsp) DebugLog(L"UPG_FILE_INVALIE!\n");
    return read;
  }
  return CheckSingle(bytes, model, out, kind);
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  // A path without a separator comes back whole, and one that ends in a separator gives an empty
  // name.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Looks for the names anywhere in the last path component, so my_mcu_upg.bin.bak counts as Mcu,
// while MCU_UPG_FW.bin contains only UPG_FW.BIN and is Merged. Folder names play no part.
ImageKind ImageKindOfPath(const std::string& path) {
  const std::string name = Upper(FileNameOf(path));
  if (name.find("BL_UPG.BIN") != std::string::npos) return ImageKind::BootLoader;
  if (name.find("FLASH_UPG.BIN") != std::string::npos) return ImageKind::DspFlash;
  if (name.find("MCU_UPG.BIN") != std::string::npos) return ImageKind::Mcu;
  if (name.find("UPG_FW.BIN") != std::string::npos) return ImageKind::Merged;
  return ImageKind::Unknown;
}

int LoadMcuImage(const std::string& path, uint8_t model, FirmwareImage& out) {
  return LoadSingle(path, model, out, SingleKind::Mcu);
}

int LoadDspImage(const std::string& path, uint8_t model, FirmwareImage& out) {
  return LoadSingle(path, model, out, SingleKind::Dsp);
}

// file is only read during the call: the payload is a copy, so the caller may free the bytes
// afterwards.
int LoadMcuImageBytes(std::string_view file, uint8_t model, FirmwareImage& out) {
  return CheckSingle(file, model, out, SingleKind::Mcu);
}

int LoadDspImageBytes(std::string_view file, uint8_t model, FirmwareImage& out) {
  return CheckSingle(file, model, out, SingleKind::Dsp);
}

int LoadMergedFile(const std::string& path, uint8_t model, FirmwareImage& mcu, FirmwareImage& dsp) {
  mcu = FirmwareImage{};
  dsp = FirmwareImage{};
  std::string file;
  uint64_t size = 0;
  const int read = ReadImageFile(path, kMaxMergedFileSize, file, size);
  if (read == LOAD_CANNOT_OPEN) return LOAD_CANNOT_OPEN;
  DebugLog(L"Open file %s success!\n", path.c_str());
  if (read != LOAD_OK) return read;
  return LoadMergedBytes(file, model, mcu, dsp);
}

int LoadMergedBytes(std::string_view file, uint8_t model, FirmwareImage& mcu, FirmwareImage& dsp) {
  mcu = FirmwareImage{};
  dsp = FirmwareImage{};
  // The first three bytes are read below without another check: two leading bytes and the image
  // count.
  if (file.size() < 3 || file.size() > kMaxMergedFileSize) return LOAD_INVALID;
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  const std::span<const uint8_t> bytes(data, file.size());
  DebugLog(L"head is 0x%x, 0x%x\n", bytes[0], bytes[1]);
  if (bytes[0] != 0x73 && bytes[1] != 0x73) {
    DebugLog(L"upg FW not match!\n");
    return LOAD_INVALID;
  }
  const size_t count = bytes[2];
  DebugLog(L"totalFW=%d\n", static_cast<int>(count));
  // Both images must be listed, the list must fit the file, and the images must fit behind it.
  if (count < 2 || count > kMaxMergedImages || bytes.size() < 3 + 4 * count) return LOAD_INVALID;
  uint64_t sizes[kMaxMergedImages] = {};
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* t = bytes.data() + 3 + 4 * i;
    DebugLog(L"tmp[0]=0x%x, tmp[1]=0x%x, tmp[2]=0x%x, tmp[3]=0x%x\n", t[0], t[1], t[2], t[3]);
    sizes[i] = BigEndian32(t);
    DebugLog(L"FWSize[%d]=0x%x\n", static_cast<int>(i), static_cast<unsigned>(sizes[i]));
  }
  // With two images of 100 and 200 bytes the list ends at 11, the DSP image starts at 111 and ends
  // at 311, so the file needs at least 311 bytes. Later images in the list are not examined. The
  // 64-bit sums cannot wrap, whatever sizes the file claims, and the minimum of 14 is what
  // SplitImage requires.
  const uint64_t mcuAt = 3 + 4 * count;
  const uint64_t dspAt = mcuAt + sizes[0];
  if (sizes[0] < kImageOverhead || sizes[1] < kImageOverhead || dspAt + sizes[1] > bytes.size()) {
    return LOAD_INVALID;
  }

  uint32_t computed = 0, stored = 0;
  DebugLog(L"MCU imgfilesize=0x%x\n", static_cast<unsigned>(sizes[0] - kImageOverhead));
  SplitImage(bytes.data() + mcuAt, sizes[0], mcu, computed, stored);
  DebugLog(L"HEAD[0]=0x%x, HEAD[1]=0x%x, HEAD[2]=0x%x, HEAD[3]=0x%x\n", mcu.head[0], mcu.head[1], mcu.head[2],
           mcu.head[3]);
  DebugLog(L"read MCUFW size = 0x%x\n", static_cast<unsigned>(mcu.payload.size()));
  DebugLog(L"MCU cal encrypt_checksum=0x%x!\n", computed);
  DebugLog(L"MCU encrypt_checksum=0x%x!\n", stored);
  if (mcu.type != 1 || mcu.model != model || computed != stored) {
    DebugLog(L"MCU checksum error!\n");
    mcu = FirmwareImage{};
    return LOAD_INVALID;
  }

  DebugLog(L"dspsize=0x%x\n", static_cast<unsigned>(sizes[1] - kImageOverhead));
  SplitImage(bytes.data() + dspAt, sizes[1], dsp, computed, stored);
  DebugLog(L"HEAD[0]=0x%x, HEAD[1]=0x%x, HEAD[2]=0x%x, HEAD[3]=0x%x\n", dsp.head[0], dsp.head[1], dsp.head[2],
           dsp.head[3]);
  DebugLog(L"read DSPFW size = 0x%x\n", static_cast<unsigned>(dsp.payload.size()));
  // The trailer starts 8 bytes before the end of the DSP image, with the checksum behind it; it is
  // only logged.
  const uint8_t* last = bytes.data() + dspAt + sizes[1] - 8;
  DebugLog(L"last[0]=0x%x, last[1]=0x%x, last[2]=0x%x, last[3]=0x%x\n", last[0], last[1], last[2], last[3]);
  DebugLog(L"cal DSP encrypt_checksum=0x%x!\n", computed);
  DebugLog(L"dsp encrypt_checksum=0x%x!\n", stored);
  if (dsp.type != 2 || dsp.model != model || computed != stored) {
    DebugLog(L"DSP checksum error!\n");
    // The MCU image passed its check, but the pair is handed over whole or not at all.
    mcu = FirmwareImage{};
    dsp = FirmwareImage{};
    return LOAD_INVALID;
  }
  return LOAD_OK;
}

}  // namespace firmware
