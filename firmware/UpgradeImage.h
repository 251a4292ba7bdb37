#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace firmware {

// The three pieces of firmware a processor takes, and the merged file carrying two of them.
enum class ImageKind { Unknown, BootLoader, DspFlash, Mcu, Merged };

// Results of the loaders (and of the start of an upgrade). A path that is not a regular file
// (a folder, a pipe, a device) cannot be opened; a file above a loader's size limit is invalid.
inline constexpr int LOAD_OK = 0;
inline constexpr int LOAD_CANNOT_OPEN = 1;
inline constexpr int LOAD_INVALID = 2;
inline constexpr int LOAD_NO_DEVICE = 3;

// Single images may not exceed 1 MiB, merged files 2 MiB.
inline constexpr uint64_t kMaxSingleImageSize = 1048576;
inline constexpr uint64_t kMaxMergedFileSize = 2097152;
// type, model, HEAD[4] in front; trailer[4] and the checksum behind.
inline constexpr uint64_t kImageOverhead = 14;
inline constexpr size_t kMaxMergedImages = 5;

// One image as loaded: only the payload is sent; HEAD goes with the start command.
struct FirmwareImage {
  uint8_t type = 0;
  uint8_t model = 0;
  std::array<uint8_t, 4> head{};
  std::vector<uint8_t> payload;
};

// The last component of a path (after the last '/' or '\').
std::string FileNameOf(const std::string& path);

// The kind of image a file holds, judged by its name alone without regard to case. A name that
// contains several of the known names picks boot loader, DSP flash, MCU, merged in that order.
ImageKind ImageKindOfPath(const std::string& path);

// A single MCU or boot-loader image: type 1, the expected model, a matching checksum.
int LoadMcuImage(const std::string& path, uint8_t model, FirmwareImage& out);

// A single DSP image: the expected model and a matching checksum (the type byte is not checked).
int LoadDspImage(const std::string& path, uint8_t model, FirmwareImage& out);

// A merged file: an MCU image (type 1) followed by a DSP image (type 2), both checked.
int LoadMergedFile(const std::string& path, uint8_t model, FirmwareImage& mcu, FirmwareImage& dsp);

// The same three checks on a file's bytes already in memory; the file loaders read the file
// (only a regular file, never more than its size limit) and hand its bytes to these. They
// never answer LOAD_CANNOT_OPEN.
int LoadMcuImageBytes(std::string_view file, uint8_t model, FirmwareImage& out);
int LoadDspImageBytes(std::string_view file, uint8_t model, FirmwareImage& out);
int LoadMergedBytes(std::string_view file, uint8_t model, FirmwareImage& mcu, FirmwareImage& dsp);

}  // namespace firmware
