#include "app/MyUsbHidTestApp.h"

#include "app/MyUsbHidTestAppDlg.h"

int CMyUsbHidTestApp::InitInstance() {
    CMyUsbHidTestAppDlg dialog(m_platform);
    dialog.exec();
    // Closing a dialog that ended by Enter or Esc is left to the dialog's owner: the device
    // handles go with the dialog object here.
    return 0;
}
