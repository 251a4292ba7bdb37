#pragma once

#include <span>
#include <string>

#include "firmware/BuiltInImages.h"

namespace firmware {

// The two images of the forced update written to disk for the update window: a private folder
// made under $TMP (or /tmp) that no other user can read or plant files in, holding
// "MCU_UPG.bin" and "FLASH_UPG.bin". The files and the folder go away on any failure, on
// Remove and with the object, so nothing is left behind whichever way the update ends.
class ForceUpdateFiles {
 public:
  static constexpr const char* kMcuName = "MCU_UPG.bin";
  static constexpr const char* kFlashName = "FLASH_UPG.bin";

  ForceUpdateFiles() = default;
  ~ForceUpdateFiles() { Remove(); }
  ForceUpdateFiles(const ForceUpdateFiles&) = delete;
  ForceUpdateFiles& operator=(const ForceUpdateFiles&) = delete;

  // Writes the MCU image, then the flash image. 0 when both are written; otherwise the error
  // code of the step that failed, the MCU image's 1..6 or the flash image's 7..12: image not
  // found, not loadable, empty, not lockable, file not creatable, not all bytes written. On
  // failure nothing is left on disk.
  int Prepare(const ImageSource& source);
  void Remove();

  const std::string& Folder() const { return mFolder; }
  const std::string& McuPath() const { return mMcuPath; }
  const std::string& FlashPath() const { return mFlashPath; }

  // The folder the private folder is made in: $TMP, or /tmp when it is not set.
  static std::string TempRoot();

 private:
  // 0 or the step's number 1..6.
  static int WriteImage(const ImageSource& source, const char* resource, const std::string& path);

  std::string mFolder;
  std::string mMcuPath;
  std::string mFlashPath;
};

}  // namespace firmware
