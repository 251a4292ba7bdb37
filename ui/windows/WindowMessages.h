#pragma once

// The application's window messages come from one list, shared with the device link's parsers.
#include "device/WindowMessages.h"

using device::WM_CONNECT_FAIL;
using device::WM_DEVICE_ABNORMAL;
using device::WM_DEVICE_REBOOT;
using device::WM_HIDE_LOADING;
using device::WM_SHOW_LOADING;
