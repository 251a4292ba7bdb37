/*
 * Embeds two firmware files in the program's read-only data at build time and hands them out by
 * resource name. In a build without them, Find has nothing for any name and Present is false.
 */
#include "firmware/BuiltInImages.h"

#include "firmware/BuiltInImagesData.h"

namespace firmware {

#if TAVRIN_HAS_BUILTIN_FIRMWARE
// The build assembles both files into read-only data; the symbols mark where each begins and ends.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global tavrin_builtin_mcu_begin\n"
    "tavrin_builtin_mcu_begin:\n"
    ".incbin \"" TAVRIN_BUILTIN_MCU_FILE
    "\"\n"
    ".global tavrin_builtin_mcu_end\n"
    "tavrin_builtin_mcu_end:\n"
    ".balign 16\n"
    ".global tavrin_builtin_flash_begin\n"
    "tavrin_builtin_flash_begin:\n"
    ".incbin \"" TAVRIN_BUILTIN_FLASH_FILE
    "\"\n"
    ".global tavrin_builtin_flash_end\n"
    "tavrin_builtin_flash_end:\n"
    ".previous\n");
// Declared as arrays so that each name stands for its address; a pointer declaration would read
// the image's first bytes as an address.
extern "C" const uint8_t tavrin_builtin_mcu_begin[];
extern "C" const uint8_t tavrin_builtin_mcu_end[];
extern "C" const uint8_t tavrin_builtin_flash_begin[];
extern "C" const uint8_t tavrin_builtin_flash_end[];
#endif

// The spans view the embedded bytes without a copy and stay valid as long as the program runs. The
// length is end minus begin, so alignment padding between the images is not counted.
std::optional<std::span<const uint8_t>> BuiltInImages::Find(const std::string& name) const {
#if TAVRIN_HAS_BUILTIN_FIRMWARE
  if (name == kMcuResource)
    return std::span<const uint8_t>(tavrin_builtin_mcu_begin,
                                    static_cast<size_t>(tavrin_builtin_mcu_end - tavrin_builtin_mcu_begin));
  if (name == kFlashResource)
    return std::span<const uint8_t>(tavrin_builtin_flash_begin,
                                    static_cast<size_t>(tavrin_builtin_flash_end - tavrin_builtin_flash_begin));
#else
  (void)name;
#endif
  return std::nullopt;
}

bool BuiltInImages::Present() {
  return TAVRIN_HAS_BUILTIN_FIRMWARE != 0;
}

}  // namespace firmware
