/*
 * Builds firmware images byte by byte, writes them to a temporary folder and checks what the
 * loaders accept. ImageKindOfPath sorts paths by file name alone, while LoadMcuImage, LoadDspImage
 * and LoadMergedFile judge the content. The imagegen helpers make valid images, and the tests then
 * spoil one property at a time, such as the model, checksum or size. A refused file must also
 * leave the payloads empty, so that nothing half loaded can be used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageWriter.h"
#include "firmware/UpgradeImage.h"

using namespace firmware;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder named after the process id and removes it afterwards with everything in
// it, including the named pipe and the 2 GiB file.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tavrin-img-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Tables of cases write to the same name again and again, so a path is good only until the next
  // Write with that name.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(imagegen::WriteFile(path, bytes));
    return path;
  }

  // Describes a valid image for model 0x35, the one the tests ask the loaders for. Callers change
  // the model or the checksum delta to get an image that must be refused.
  static imagegen::ImageLayout Layout(uint8_t type, size_t payload, uint8_t model = 0x35) {
    imagegen::ImageLayout s;
    s.type = type;
    s.model = model;
    s.payload = imagegen::PatternPayload(payload, type);
    return s;
  }

  fs::path dir;
};

}  // namespace

TEST(ImageKind, ChosenByFileNameWithoutRegardToCase) {
  // A name may contain more than the expected file name, as the v15_ prefix shows. When two names
  // occur in one, the flash and boot loader names win over the MCU name, wherever they stand.
  const struct {
    const char* path;
    ImageKind kind;
  } cases[] = {
      {"/media/usb/mcu_upg.bin", ImageKind::Mcu},
      {"C:\\updates\\Mcu_Upg.Bin", ImageKind::Mcu},
      {"BL_UPG.BIN", ImageKind::BootLoader},
      {"v15_FLASH_UPG.BIN", ImageKind::DspFlash},
      {"upg_fw.bin", ImageKind::Merged},
      {"FLASH_UPG.BIN.MCU_UPG.BIN", ImageKind::DspFlash},
      {"MCU_UPG.BIN_BL_UPG.BIN", ImageKind::BootLoader},
      {"/MCU_UPG.BIN/readme.txt", ImageKind::Unknown},  // only the last component counts
      {"firmware.bin", ImageKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageKindOfPath(c.path), c.kind) << c.path;
}

TEST_F(ImageFiles, SingleImagesAreCheckedByTypeModelChecksumAndSize) {
  // The delta shifts the stored checksum away from the right one and leaves the rest of the image
  // valid.
  auto wrongChecksum = Layout(1, 100);
  wrongChecksum.checksumDelta = 1;
  // An image has 14 bytes around its payload, 6 before and 8 after, so the 13-byte file is one
  // byte too short and a payload of 0 is still valid. The 1 MiB limit applies to the whole file: a
  // payload of 1048562 bytes just fits. The MCU loader insists on type 1, whereas the DSP loader
  // takes type 1 as well as 2.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool dsp;
    int result;
    size_t payload;
  } cases[] = {
      {"empty MCU image", imagegen::SingleImage(Layout(1, 0)), false, LOAD_OK, 0},
      {"MCU image", imagegen::SingleImage(Layout(1, 100)), false, LOAD_OK, 100},
      {"MCU image of another model", imagegen::SingleImage(Layout(1, 100, 0x36)), false, LOAD_INVALID, 0},
      {"MCU image of type 2", imagegen::SingleImage(Layout(2, 100)), false, LOAD_INVALID, 0},
      {"MCU image with a wrong checksum", imagegen::SingleImage(wrongChecksum), false, LOAD_INVALID, 0},
      {"shorter than header and trailer", {1, 0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, LOAD_INVALID, 0},
      {"empty file", {}, true, LOAD_INVALID, 0},
      {"DSP image of type 1", imagegen::SingleImage(Layout(1, 120)), true, LOAD_OK, 120},
      {"DSP image of exactly 1 MiB", imagegen::SingleImage(Layout(2, 1048576 - 14)), true, LOAD_OK, 1048576 - 14},
      {"DSP image one byte over 1 MiB", imagegen::SingleImage(Layout(2, 1048577 - 14)), true, LOAD_INVALID, 0},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.dsp ? "FLASH_UPG.BIN" : "MCU_UPG.BIN", c.bytes);
    FirmwareImage image;
    const int result = c.dsp ? LoadDspImage(path, 0x35, image) : LoadMcuImage(path, 0x35, image);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(image.payload.size(), c.payload) << c.name;
    // An empty payload has no first or last byte to look at.
    if (result == LOAD_OK && c.payload > 0) {
      EXPECT_EQ(image.head, (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44})) << c.name;
      EXPECT_EQ(image.payload.front(), c.bytes[6]) << c.name;
      // Eight bytes follow the payload, so its last byte is the ninth from the end. With 100 bytes
      // of payload the file has 114, and that byte is at index 105, which is 6 + 99.
      EXPECT_EQ(image.payload.back(), c.bytes[c.bytes.size() - 9]) << c.name;
    }
  }
}

TEST_F(ImageFiles, MissingFileCannotBeOpened) {
  FirmwareImage image;
  // Here the folder is missing too; in the merged case below only the file is.
  EXPECT_EQ(LoadMcuImage((dir / "none" / "MCU_UPG.BIN").string(), 0x35, image), LOAD_CANNOT_OPEN);
  FirmwareImage dsp;
  EXPECT_EQ(LoadMergedFile((dir / "UPG_FW.bin").string(), 0x35, image, dsp), LOAD_CANNOT_OPEN);
}

// Not a regular file: refused as unopenable by every loader without being read (a folder, a named
// pipe that would block the reader). A 2 GiB file is a file, but far past every image limit.
TEST_F(ImageFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  const fs::path folder = dir / "MCU_UPG.BIN";
  fs::create_directories(folder);
  const fs::path pipe = dir / "UPG_FW.bin";
  // Opening a pipe for reading normally waits for a writer, and there is none here. A loader that
  // opened it without checking first would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path sparse = dir / "FLASH_UPG.BIN";
  std::ofstream(sparse).close();
  // The size is set without writing any data, so on file systems with sparse files it takes up
  // almost no space. At 2147483648 bytes it is also one more than a signed 32-bit number can hold.
  fs::resize_file(sparse, 2ull * 1024 * 1024 * 1024);

  const struct {
    fs::path path;
    int result;
  } cases[] = {{folder, LOAD_CANNOT_OPEN}, {pipe, LOAD_CANNOT_OPEN}, {sparse, LOAD_INVALID}};
  // Every path goes to all three loaders, so the result has to come from the file itself and not
  // from its name.
  for (const auto& c : cases) {
    FirmwareImage mcu, dsp;
    EXPECT_EQ(LoadMcuImage(c.path.string(), 0x35, mcu), c.result) << c.path;
    EXPECT_EQ(LoadDspImage(c.path.string(), 0x35, dsp), c.result) << c.path;
    EXPECT_EQ(LoadMergedFile(c.path.string(), 0x35, mcu, dsp), c.result) << c.path;
    EXPECT_TRUE(mcu.payload.empty() && dsp.payload.empty()) << c.path;
  }
}

TEST_F(ImageFiles, MergedFilesCarryAnMcuAndADspImage) {
  const auto mcu = imagegen::SingleImage(Layout(1, 300));
  const auto dsp = imagegen::SingleImage(Layout(2, 500));
  auto badDspSpec = Layout(2, 500);
  badDspSpec.checksumDelta = -1;
  const auto badDsp = imagegen::SingleImage(badDspSpec);

  // Overwrites the size listed for the first image, four bytes from offset 3 with the highest byte
  // first. The true size of 314 would be stored as 00 00 01 3A.
  auto withSize = [&](uint32_t first) {
    auto f = imagegen::MergedFile({mcu, dsp});
    for (int k = 0; k < 4; ++k) f[3 + k] = static_cast<uint8_t>(first >> (24 - 8 * k));
    return f;
  };
  auto sixImages = imagegen::MergedFile({mcu, dsp});
  // Byte 2 is the number of images. It now claims six while the sizes and data of only two are
  // there.
  sixImages[2] = 6;

  // The marker 0x73 may be either of the first two bytes. The MCU image must come first and the
  // DSP image second, and a third one does no harm. A size of 1314 is more than the 828 bytes of
  // both images together, and 10 is less than the 14 bytes around a payload. 0xFFFFFFF0 added to a
  // 32-bit offset of 16 or more would wrap to a small number and seem to fit.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"0x73 first", imagegen::MergedFile({mcu, dsp}, 0x73, 0x00), LOAD_OK},
      {"0x73 second", imagegen::MergedFile({mcu, dsp}, 0x00, 0x73), LOAD_OK},
      {"three images listed", imagegen::MergedFile({mcu, dsp, mcu}), LOAD_OK},
      {"no 0x73 head", imagegen::MergedFile({mcu, dsp}, 0x00, 0x00), LOAD_INVALID},
      {"images swapped", imagegen::MergedFile({dsp, mcu}), LOAD_INVALID},
      {"DSP checksum wrong", imagegen::MergedFile({mcu, badDsp}), LOAD_INVALID},
      {"one image only", imagegen::MergedFile({mcu}), LOAD_INVALID},
      {"more than five listed", sixImages, LOAD_INVALID},
      {"size runs past the end", withSize(static_cast<uint32_t>(mcu.size() + 1000)), LOAD_INVALID},
      {"size that wraps around", withSize(0xFFFFFFF0u), LOAD_INVALID},
      {"size below header and trailer", withSize(10), LOAD_INVALID},
      {"just a head", {0x73, 0x73}, LOAD_INVALID},
      {"count without sizes", {0x73, 0x00, 0x02, 0x00}, LOAD_INVALID},
  };
  for (const auto& c : cases) {
    const std::string path = Write("UPG_FW.bin", c.bytes);
    FirmwareImage m, d;
    EXPECT_EQ(LoadMergedFile(path, 0x35, m, d), c.result) << c.name;
    if (c.result == LOAD_OK) {
      EXPECT_EQ(m.payload.size(), 300u) << c.name;
      EXPECT_EQ(d.payload.size(), 500u) << c.name;
      // The payload is the image without its first 6 and last 8 bytes, here 514 - 14 = 500.
      // Comparing all of it shows that the DSP image was cut out at the right offset.
      EXPECT_EQ(d.payload, std::vector<uint8_t>(dsp.begin() + 6, dsp.end() - 8)) << c.name;
    } else {
      // This matters most for a wrong DSP checksum: the MCU image before it is valid, yet it must
      // not be handed out alone.
      EXPECT_TRUE(m.payload.empty() && d.payload.empty()) << c.name << ": nothing of a failed load is kept";
    }
  }
}
