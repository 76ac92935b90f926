// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/Win32HidPlatform.h"

#include <dbt.h>
#include <setupapi.h>
// hid.dll's functions have C linkage, which its header does not say itself.
extern "C" {
#include <hidsdi.h>
}

#include <new>
#include <optional>

#include "device/win32/DeviceChange.h"
#include "device/win32/Win32Handle.h"
#include "device/win32/Win32HidDevice.h"
#include "device/win32/Win32Text.h"

namespace {

// SetupAPI's list of devices: SetupDiGetClassDevs fails with INVALID_HANDLE_VALUE.
struct DeviceInfoList {
    using Type = HDEVINFO;
    static bool Valid(HDEVINFO set) { return set != nullptr && set != INVALID_HANDLE_VALUE; }
    static void Close(HDEVINFO set) { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = UniqueOwner<DeviceInfoList>;

DeviceInfoSet PresentHidInterfaces(const GUID& hidGuid) {
    return DeviceInfoSet(
        SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
}

// The interface's path, or nothing when its detail cannot be had.
std::optional<std::wstring> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
    std::vector<std::byte> buffer(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) {
        return std::nullopt;
    }
    return std::wstring(detail->DevicePath);
}

// One of the device's strings (HidD_GetSerialNumberString, HidD_GetProductString); empty
// when it has none. The buffer's size is the largest a USB string descriptor can hold.
std::string DeviceString(HANDLE handle, BOOLEAN(__stdcall* get)(HANDLE, PVOID, ULONG)) {
    wchar_t text[128] = {};
    if (!get(handle, text, sizeof text - sizeof(wchar_t))) return {};
    return WideToUtf8(text);
}

// The attributes and strings, read through a handle without read or write access: the device
// need not be ours to be recognised.
std::optional<HidInterfaceInfo> Attributes(const std::wstring& path) {
    UniqueHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(handle.get(), &attributes)) return std::nullopt;
    HidInterfaceInfo info;
    info.path = WideToUtf8(path);
    info.node = info.path;
    info.vendorId = attributes.VendorID;
    info.productId = attributes.ProductID;
    info.version = attributes.VersionNumber;
    info.serial = DeviceString(handle.get(), HidD_GetSerialNumberString);
    info.product = DeviceString(handle.get(), HidD_GetProductString);
    return info;
}

}  // namespace

Win32HidPlatform::Win32HidPlatform(Dispatcher& dispatcher) : m_dispatcher(dispatcher) {}

Win32HidPlatform::~Win32HidPlatform() {
    // First, before the window the registration names and the guard of what it posts.
    m_notification.reset();
}

std::vector<HidInterfaceInfo> Win32HidPlatform::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    const DeviceInfoSet set = PresentHidInterfaces(hidGuid);
    if (!set) return list;
    try {
        for (DWORD index = 0;; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, index, &data)) break;
            const auto path = InterfacePath(set.get(), data);
            if (!path) continue;
            auto info = Attributes(*path);
            if (!info) continue;
            list.push_back(std::move(*info));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for a detail record: the search ends with what it has, as the
        // enumeration's end would.
    }
    return list;
}

std::unique_ptr<HidDevice> Win32HidPlatform::Open(const std::string& path, HidAccess access,
                                                  HidError& error) {
    return Win32HidDevice::Open(path, access, error);
}

HWND Win32HidPlatform::NotificationWindow() const {
    if (m_window != nullptr) return m_window;
    return m_ownWindow ? m_ownWindow->Handle() : nullptr;
}

void Win32HidPlatform::Watch(HotplugHandler handler) {
    m_handler = std::move(handler);
    if (!m_handler) {
        m_notification.reset();
        return;
    }
    if (m_notification) return;
    if (m_window == nullptr && !m_ownWindow) {
        m_ownWindow = std::make_unique<MessageWindow>(
            [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                if (message != WM_DEVICECHANGE) return false;
                result = OnDeviceChange(wParam, lParam);
                return true;
            });
    }
    const HWND window = NotificationWindow();
    if (window == nullptr) return;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_notification.reset(RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
}

LRESULT Win32HidPlatform::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    // The record belongs to the sender and the message may come inside a wait for an answer:
    // the path is copied now, the handler runs from the dialog thread's own loop.
    if (auto change = ReadDeviceChange(wParam, lParam); change && m_handler) {
        m_dispatcher.Post(m_guard.Wrap([this, change = std::move(*change)] {
            if (m_handler) m_handler(change.kind, change.path);
        }));
    }
    return TRUE;
}
