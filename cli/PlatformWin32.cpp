// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's event loop and real devices on Windows: the Win32 message loop, which
// device notifications need (they come to a window), and SetupAPI with hid.dll; and where the
// program is.

#include <windows.h>

#include "cli/Platform.h"
#include "device/win32/Win32Dispatcher.h"
#include "device/win32/Win32HidPlatform.h"

std::filesystem::path ProgramPath() {
    // Long paths grow the buffer until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

const char* HostSystemName() {
    return "windows";
}

std::unique_ptr<Dispatcher> MakeDispatcher() {
    // The log holds UTF-8 (Chinese lines among them); a console shows it as such only when
    // told so.
    SetConsoleOutputCP(CP_UTF8);
    return std::make_unique<Win32Dispatcher>();
}

// Windows' own HID calls keep no process-wide state to race on.
std::unique_ptr<HidPlatform> MakeHardwarePlatform(Dispatcher& dispatcher) {
    return std::make_unique<Win32HidPlatform>(dispatcher);
}
