// Handing one output report to the write-wait thread.

#include <algorithm>

#include "device/LinkState.h"
#include "dialog/MyUsbHidTestAppDlg.h"

int CMyUsbHidTestAppDlg::WriteReport(const std::uint8_t* report, int /*length: always 65*/) {
    // Tested in this order; the first refusal that holds decides.
    if (g_bDeviceFound == 0) {
        ShowMessage("Device Disconnected.", 1, 1);
        return 0;
    }
    if (!m_transport.HasWriteHandle()) {
        ShowMessage("无效的写报告句柄，可能是打开设备时失败", 1, 1);
        return 0;
    }
    if (g_bWritePending == 1) {
        ShowMessage("数据正在发送中，暂时不能发送", 1, 1);
        return 0;
    }
    g_bWritePending = 1;
    Report copy;
    std::copy_n(report, kReportSize, copy.begin());
    m_transport.StartWrite(copy);
    return 1;
}
