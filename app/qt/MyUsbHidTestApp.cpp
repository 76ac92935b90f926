// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/MyUsbHidTestApp.h"

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "dialog/WindowHistory.h"

int CMyUsbHidTestApp::InitInstance() {
    QtDialogWindow window(m_platform, m_dispatcher);
    const WindowHistory history(window.Dlg(), m_program + " " + build_config::kVersion);
    window.exec();
    // A dialog that ended by Enter or Esc left the device open: its handles go with the
    // dialog object here.
    return 0;
}
