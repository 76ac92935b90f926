// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-update.exe: the desktop tool on Windows, on real hardware through SetupAPI
// and hid.dll.

#include <windows.h>

#include "app/win32/MyUsbHidTestApp.h"
#include "device/win32/Win32Dispatcher.h"
#include "device/win32/Win32HidPlatform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Win32Dispatcher dispatcher;
    Win32HidPlatform platform(dispatcher);
    return CMyUsbHidTestApp(platform, dispatcher, &platform, "travenquoridex-update")
        .InitInstance();
}
