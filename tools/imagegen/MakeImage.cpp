// tavrin-mkimage: makes firmware image files for tests and for trying an update against the
// virtual processor.
//
//   tavrin-mkimage KIND OUT [--payload N] [--model M] [--seed S] [--bad-checksum]
//                           [--head AABBCCDD] [--dsp-payload N] [--raw]
//
// KIND is mcu, bl, dsp or merged. The file name decides how the tool treats a file, so name OUT
// after its kind: MCU_UPG.BIN, BL_UPG.BIN, FLASH_UPG.BIN or UPG_FW.bin.
//
// By default the payload is firmware the virtual processor accepts (its HEAD and footer rules);
// --raw makes a payload of plain pattern bytes with the HEAD given by --head.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageWriter.h"
#include "sim/UpgradeImage.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tavrin-mkimage mcu|bl|dsp|merged OUT [--payload N] [--dsp-payload N] [--model M]\n"
               "                      [--seed S] [--head AABBCCDD] [--bad-checksum] [--raw]\n");
  return 2;
}

bool ParseNumber(const char* text, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 0);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string kind = argv[1];
  const std::string out = argv[2];
  unsigned long payload = 1000, dspPayload = 1000, model = 0x35, seed = 1;
  bool badChecksum = false;
  bool raw = false;
  std::array<uint8_t, 4> head{0x11, 0x22, 0x33, 0x44};
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--bad-checksum") {
      badChecksum = true;
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg == "--payload" && hasValue) {
      if (!ParseNumber(argv[++i], payload)) return Usage();
    } else if (arg == "--dsp-payload" && hasValue) {
      if (!ParseNumber(argv[++i], dspPayload)) return Usage();
    } else if (arg == "--model" && hasValue) {
      if (!ParseNumber(argv[++i], model) || model > 255) return Usage();
    } else if (arg == "--seed" && hasValue) {
      if (!ParseNumber(argv[++i], seed)) return Usage();
    } else if (arg == "--head" && hasValue) {
      unsigned long h = 0;
      if (!ParseNumber((std::string("0x") + argv[++i]).c_str(), h)) return Usage();
      for (int k = 0; k < 4; ++k) head[k] = static_cast<uint8_t>(h >> (24 - 8 * k));
    } else {
      return Usage();
    }
  }

  imagegen::ImageLayout layout;
  layout.model = static_cast<uint8_t>(model);
  layout.checksumDelta = badChecksum ? 1 : 0;
  // One image of the given type; payload bytes shaped for the virtual processor unless --raw.
  auto image = [&](uint8_t type, sim::UpgradeTarget target, unsigned long size, unsigned long s) {
    layout.type = type;
    layout.payload = imagegen::PatternPayload(size, static_cast<uint32_t>(s));
    layout.head = head;
    if (!raw) {
      layout.payload = sim::MakeUpgradePayload(layout.payload, static_cast<uint8_t>(model), target);
      layout.head = sim::MakeUpgradeHead(layout.payload.size());
    }
    return imagegen::SingleImage(layout);
  };
  std::vector<uint8_t> bytes;
  if (kind == "mcu") {
    bytes = image(1, sim::UpgradeTarget::Mcu, payload, seed);
  } else if (kind == "bl") {
    bytes = image(1, sim::UpgradeTarget::BootLoader, payload, seed);
  } else if (kind == "dsp") {
    bytes = image(2, sim::UpgradeTarget::Dsp, payload, seed);
  } else if (kind == "merged") {
    const auto mcu = image(1, sim::UpgradeTarget::Mcu, payload, seed);
    const auto dsp = image(2, sim::UpgradeTarget::Dsp, dspPayload, seed + 1);
    bytes = imagegen::MergedFile({mcu, dsp});
  } else {
    return Usage();
  }
  if (!imagegen::WriteFile(out, bytes)) {
    std::fprintf(stderr, "tavrin-mkimage: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes\n", out.c_str(), bytes.size());
  return 0;
}
