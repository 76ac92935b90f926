// SPDX-License-Identifier: GPL-3.0-or-later
// Handing one output report to the write-wait thread.

#include "dialog/MyUsbHidTestAppDlg.h"

int CMyUsbHidTestAppDlg::WriteReport(const Report& report) {
    // Tested in this order; the first refusal that holds decides.
    if (m_transport.DeviceFound() == 0) {
        ShowMessage(LogLine::DeviceDisconnected);
        return 0;
    }
    if (!m_transport.HasWriteHandle()) {
        ShowMessage(LogLine::NoWriteHandle);
        return 0;
    }
    if (m_transport.WritePending() == 1) {
        ShowMessage(LogLine::WriteBusy);
        return 0;
    }
    m_transport.SetWritePending(1);
    m_transport.StartWrite(report);
    return 1;
}
