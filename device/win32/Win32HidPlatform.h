// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/win32/MessageWindow.h"
#include "device/win32/Win32Handle.h"

// The real platform on Windows: SetupAPI and hid.dll list the HID interfaces present and
// read their attributes, CreateFile opens an interface for overlapped reading or writing
// (Win32HidDevice), and RegisterDeviceNotification brings arrivals and removals as
// WM_DEVICECHANGE to a window of the dialog thread.
//
// That window is the dialog's own when the program has one (UseWindow; the dialog procedure
// hands each WM_DEVICECHANGE to OnDeviceChange), otherwise a hidden window of the platform's.
// Either way the event reaches the Watch handler through the dispatcher, so it is handled by
// the dialog thread's loop, never inside a wait that only paints.
//
// Paths are the interfaces' own (\\?\hid#vid_...#{guid}), which stay the same across the
// device's restart. Create, use and destroy it on the dialog thread.
class Win32HidPlatform final : public HidPlatform {
  public:
    explicit Win32HidPlatform(Dispatcher& dispatcher);
    ~Win32HidPlatform() override;
    Win32HidPlatform(const Win32HidPlatform&) = delete;
    Win32HidPlatform& operator=(const Win32HidPlatform&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;

    // Registers `window` instead of a hidden window of the platform's own. Call it before
    // Watch; the window must outlive the registration (Watch(nullptr) or the platform).
    void UseWindow(HWND window) { m_window = window; }
    // The window procedure's WM_DEVICECHANGE. Always answers TRUE, as a device-change handler
    // must.
    LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    // Whether the system took the notification registration.
    bool Registered() const { return static_cast<bool>(m_notification); }
    // The window the notifications go to, once Watch has registered one.
    HWND NotificationWindow() const;

  private:
    Dispatcher& m_dispatcher;
    HotplugHandler m_handler;
    HWND m_window = nullptr;
    std::unique_ptr<MessageWindow> m_ownWindow;
    UniqueDeviceNotification m_notification;  // names the window above
    PostGuard m_guard;                        // drops events still queued when the platform goes
};
