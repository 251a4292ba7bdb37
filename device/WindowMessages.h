#pragma once

#include <cstdint>

// Application window messages. The numbers are the system's own: receivers switch on them and the
// reply parsers, the workers and the windows must agree on every one.
namespace device {

inline constexpr uint32_t WM_MENUCLICK = 1027;
inline constexpr uint32_t WM_DSP_VALUE = 1234;
inline constexpr uint32_t WM_MCU_VALUE = 1235;
inline constexpr uint32_t WM_SCENE_VALUE = 1237;
inline constexpr uint32_t WM_SCENE_DELETED = 1238;
inline constexpr uint32_t WM_DEVICE_ABNORMAL = 1239;
inline constexpr uint32_t WM_DEVICE_REBOOT = 1240;
inline constexpr uint32_t WM_IRC_VALUE = 1241;
inline constexpr uint32_t WM_CONNECT_FAIL = 1242;
inline constexpr uint32_t WM_CONNECTED = 1243;
inline constexpr uint32_t WM_DISCONNECTED = 1245;
inline constexpr uint32_t WM_KTV_VALUE = 1246;
inline constexpr uint32_t WM_FORCE_UPDATE = 1248;
// Firmware update workers to their windows.
inline constexpr uint32_t WM_UPGRADE_PROGRESS = 1255;  // wParam: percent 0..100
inline constexpr uint32_t WM_UPGRADE_FINISHED = 1256;
inline constexpr uint32_t WM_UPGRADE_FAILED = 1257;
inline constexpr uint32_t WM_UPGRADE_START_FAILED = 1258;
inline constexpr uint32_t WM_UPGRADE_MCU_START = 1259;
inline constexpr uint32_t WM_UPGRADE_DSP_START = 1260;
inline constexpr uint32_t WM_IRC_PROGRESS = 1268;
inline constexpr uint32_t WM_SHOW_LOADING = 1274;
inline constexpr uint32_t WM_HIDE_LOADING = 1275;

}  // namespace device
