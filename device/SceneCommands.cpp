// Scene storage in the processor's flash. Always sent at once: the scene workers wait for each.
#include <algorithm>
#include <array>
#include <string>

#include "device/DspDevice.h"
#include "platform/DebugLog.h"

namespace device {

// Names longer than 16 bytes are cut, and a null name counts as empty. Only 2 + len bytes are
// sent, so a 5-byte name gives 7 data bytes and the array's zero tail stays behind.
Outcome DspDevice::SetSceneName(uint8_t scene, const uint8_t* name, size_t len) {
  len = name == nullptr ? 0 : std::min<size_t>(len, 16);
  std::array<uint8_t, 2 + 16> data{};
  data[0] = scene;
  data[1] = static_cast<uint8_t>(len);
  if (len > 0) std::copy(name, name + len, data.begin() + 2);
  // The name field is not terminated on the wire; the log needs a terminated copy.
  const std::string text(reinterpret_cast<const char*>(data.data() + 2), len);
  DebugLog(L"SetSceneName scene(%d), len(%d), (name)%s\n", scene, static_cast<int>(len), text.c_str());
  return Exchange(CMD_FLASH, FLASH_SCENE_NAME, OP_SET, data.data(), static_cast<uint8_t>(2 + len), kTimeoutNormal);
}

// When the acknowledgement is ready and carries a second byte, ParseFlashReply posts that byte to
// the scene window as WM_SCENE_VALUE.
Outcome DspDevice::SaveScene(uint8_t scene, uint8_t immediately) {
  const uint8_t data[2] = {scene, immediately};
  DebugLog(L"SaveScene scene(%d) immediately=%d\n", scene, immediately);
  return Exchange(CMD_FLASH, FLASH_SCENE_SAVE, OP_SET, data, sizeof data, kTimeoutScene);
}

Outcome DspDevice::ReadScene(uint8_t from, uint8_t to) {
  const uint8_t data[2] = {from, to};
  DebugLog(L"ReadScene from scene(%d) to scene(%d)\n", from, to);
  return Exchange(CMD_FLASH, FLASH_SCENE_READ, OP_SET, data, sizeof data, kTimeoutScene);
}

Outcome DspDevice::DeleteScene(uint8_t scene) {
  DebugLog(L"DeleteScene scene(%d)\n", scene);
  return Exchange(CMD_FLASH, FLASH_SCENE_DELETE, OP_SET, &scene, 1, kTimeoutScene);
}

// ParseFlashReply takes the scene number in the reply as 1-based: 3 reaches the main window as
// index 2.
bool DspDevice::Get_Scene_Name(uint8_t scene) {
  return Query(CMD_FLASH, FLASH_SCENE_NAME, {scene}, kTimeoutNormal, {1, false});
}

bool DspDevice::GetCurrentScene() {
  return Query(CMD_FLASH, FLASH_CURRENT_SCENE, {});
}

// The reply holds a 16-bit mask, high byte first: bytes 00 05 give 5, so slots 0 and 2 are stored.
bool DspDevice::Get_Scene_Valid() {
  return Query(CMD_FLASH, FLASH_SCENE_VALID, {});
}

}  // namespace device
