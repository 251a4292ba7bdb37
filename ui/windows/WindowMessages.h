#pragma once

#include <cstdint>

// The application's window messages that the main window frame handles itself. (WM_MENUCLICK
// comes from the kit, ui/kit/KitTypes.h; the reply messages are added with the tuning controller.)
constexpr uint32_t WM_DEVICE_ABNORMAL = 1239;
constexpr uint32_t WM_DEVICE_REBOOT = 1240;
constexpr uint32_t WM_CONNECT_FAIL = 1242;
constexpr uint32_t WM_SHOW_LOADING = 1274;
constexpr uint32_t WM_HIDE_LOADING = 1275;
