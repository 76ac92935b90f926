// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/DeviceChange.h"

#include <dbt.h>

#include <cstddef>

#include "device/win32/Win32Text.h"

// Narrows the message step by step: first the event code, then the device type in the common
// header, and only then the full interface record.
std::optional<DeviceChange> ReadDeviceChange(WPARAM wParam, LPARAM lParam) {
    HotplugKind kind;
    if (wParam == DBT_DEVICEARRIVAL) {
        kind = HotplugKind::Arrival;
    } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
        kind = HotplugKind::Removal;
    } else {
        return std::nullopt;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return std::nullopt;
    }
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    // Without this check the unsigned subtraction below would wrap round to a huge room.
    if (record->dbcc_size < kNameOffset) return std::nullopt;
    // The size counts bytes from the record's start: 21 bytes past the name's offset make room for
    // 10 whole characters.
    const std::size_t room = (record->dbcc_size - kNameOffset) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < room && record->dbcc_name[length] != L'\0') ++length;
    return DeviceChange{kind, WideToUtf8(std::wstring_view(record->dbcc_name, length))};
}
