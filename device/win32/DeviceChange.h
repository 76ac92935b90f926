// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "device/HidPlatform.h"

// What a WM_DEVICECHANGE message says about a device interface.
struct DeviceChange {
    HotplugKind kind;
    std::string path;  // the interface path, UTF-8
};

// Reads a WM_DEVICECHANGE message: an arrival (DBT_DEVICEARRIVAL) or a removal
// (DBT_DEVICEREMOVECOMPLETE) of a device interface, whose DEV_BROADCAST_DEVICEINTERFACE_W
// `lParam` points to. Every other event, and a notification of another device type, gives
// nothing. The record is read only up to its own dbcc_size: a name that is not terminated
// inside it ends there. The record is the sender's: the path is copied out.
std::optional<DeviceChange> ReadDeviceChange(WPARAM wParam, LPARAM lParam);
