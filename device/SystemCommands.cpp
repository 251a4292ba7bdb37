// System commands of the processor's controller: connection, handshake, versions, password,
// power-off delay, factory default and reboot.
#include <algorithm>
#include <array>

#include "device/DspDevice.h"
#include "device/WireEncoding.h"
#include "platform/DebugLog.h"

namespace device {

bool DspDevice::Hand_Connect() {
  DebugLog(L"Hand_Connect\n");
  if (Exchange(CMD_MCU, MCU_HANDSHAKE, OP_SET, nullptr, 0, kTimeoutNormal).IsAnswered()) return true;
  // A reply lost or corrupted on the way says nothing about the processor's state: ask again
  // before anyone concludes it does not answer.
  if (!IsDeviceReachable()) return false;
  DebugLog(L"Hand_Connect: no whole reply, asking once more\n");
  return Exchange(CMD_MCU, MCU_HANDSHAKE, OP_SET, nullptr, 0, kTimeoutNormal).IsAnswered();
}

bool DspDevice::PC_Connect(uint8_t on) {
  DebugLog(L"PC_Connect = %d\n", on);
  return Exchange(CMD_MCU, MCU_PC_CONNECT, OP_SET, &on, 1, 0).IsAnswered();
}

bool DspDevice::Get_Flash_Version() {
  DebugLog(L"Get_Flash_Version\n");
  return Query(CMD_MCU, MCU_GET_DSPFLASH_VER, {}, kTimeoutShort);
}

bool DspDevice::Get_Bootloader_Version() {
  DebugLog(L"Get_Bootloader_Version\n");
  return Query(CMD_MCU, MCU_GET_BL_VER, {}, kTimeoutShort);
}

Outcome DspDevice::SetPWD(const char* password, size_t len, const char* remark, size_t remark_len) {
  // Only what the processor stores is sent; the texts themselves stay out of the log.
  len = password == nullptr ? 0 : std::min<size_t>(len, 12);
  remark_len = remark == nullptr ? 0 : std::min<size_t>(remark_len, 20);
  std::array<uint8_t, kMaxFrameData> data{};
  size_t n = 0;
  data[n++] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) data[n++] = static_cast<uint8_t>(password[i]);
  data[n++] = static_cast<uint8_t>(remark_len);
  for (size_t i = 0; i < remark_len; ++i) data[n++] = static_cast<uint8_t>(remark[i]);
  DebugLog(L"SetPWD: len(%d), remark_len(%d)\n", static_cast<int>(len), static_cast<int>(remark_len));
  return Exchange(CMD_MCU, MCU_PASSWORD, OP_SET, data.data(), static_cast<uint8_t>(n), kTimeoutNormal);
}

bool DspDevice::Get_PWD() {
  DebugLog(L"Get_PWD\n");
  return Query(CMD_MCU, MCU_PASSWORD, {});
}

Outcome DspDevice::Set_Power_Off_Time(uint16_t ms, bool immediate) {
  uint8_t data[2];
  wire::PutU16(data, ms);
  DebugLog(L"Set_Power_Off_Time = %dms\n", ms);
  return SendSetting(CMD_MCU, MCU_POWER_OFF_TIME, data, sizeof data, 0, immediate);
}

bool DspDevice::Get_Delay_Power_Off_Time() {
  DebugLog(L"Get_Delay_Power_Off_Time\n");
  return Query(CMD_MCU, MCU_POWER_OFF_TIME, {}, kTimeoutShort);
}

Outcome DspDevice::MCU_Factory_Default() {
  return Exchange(CMD_MCU, MCU_FACTORY_DEFAULT, OP_SET, nullptr, 0, kTimeoutFactoryDefault);
}

Outcome DspDevice::MCU_Reboot_Ctrl() {
  DebugLog(L"MCU_Reboot_Ctrl\n");
  return Exchange(CMD_MCU, MCU_REBOOT, OP_SET, nullptr, 0, kTimeoutNormal);
}

}  // namespace device
