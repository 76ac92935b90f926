// One command to the device and the wait for its answer.

#include "device/LinkState.h"
#include "dialog/MyUsbHidTestAppDlg.h"

namespace {
constexpr std::uint8_t kAnswerPolls = 250;
}

bool CMyUsbHidTestAppDlg::SendCommand(const std::uint8_t* payload, std::uint8_t length,
                                      bool isData) {
    g_nBytesReceived = 0;
    // The transport sends from a copy of its own, so the report may be rebuilt even while an
    // earlier write is still in flight.
    FrameReport(g_OutputReport, std::span<const std::uint8_t>(payload, length), isData);
    WriteReport(g_OutputReport.data(), static_cast<int>(kReportSize));

    // An answer counts once the write is seen complete too; it is looked for before each of
    // the 250 pauses, so one that comes during the last pause is left for the next command.
    std::uint8_t polls = kAnswerPolls;
    while (polls != 0) {
        if (g_bWritePending == 0 && g_nBytesReceived > 0) break;
        // No answer comes from a device that has gone; the write's failure is in the log.
        if (g_bWritePending == 0 && m_transport.DeviceGone()) return false;
        m_pause->Pause(m_transport);
        // The workers' lines go to the box now: the posted flush waits until the update ends.
        if (m_logFlushQueued) FlushLogToBox();
        m_window.KeepAlive();
        --polls;
    }
    return polls != 0;
}
