// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/MyUsbHidTestApp.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "BuildConfig.h"
#include "app/win32/Win32DialogWindow.h"
#include "dialog/WindowHistory.h"

int CMyUsbHidTestApp::InitInstance() {
    // Dialog 102 holds a msctls_progress32, which the common controls register.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    Win32DialogWindow window(m_platform, m_dispatcher, m_hid);
    const WindowHistory history(window.Dlg(), m_program + " " + build_config::kVersion);
    if (m_prepare) m_prepare(window);
    window.DoModal();
    // A dialog that ended by Enter or Esc left the device open: its handles go with the
    // dialog object here.
    return 0;
}
