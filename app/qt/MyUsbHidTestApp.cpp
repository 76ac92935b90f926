// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/MyUsbHidTestApp.h"

#include "app/qt/QtDialogWindow.h"

int CMyUsbHidTestApp::InitInstance() {
    QtDialogWindow window(m_platform, m_dispatcher);
    window.exec();
    // A dialog that ended by Enter or Esc left the device open: its handles go with the
    // dialog object here.
    return 0;
}
