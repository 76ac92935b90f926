// SPDX-License-Identifier: GPL-3.0-or-later
// One command to the device and the wait for its answer.

#include "dialog/MyUsbHidTestAppDlg.h"

namespace {
constexpr std::uint8_t kAnswerPolls = 250;
}

CommandAnswer CMyUsbHidTestAppDlg::SendCommand(const std::uint8_t* payload, std::uint8_t length,
                                               bool isData) {
    m_transport.ClearBytesReceived();
    // The transport sends from a copy of its own, so the report may be rebuilt even while an
    // earlier write is still in flight.
    Report report{};
    FrameReport(report, std::span<const std::uint8_t>(payload, length), isData);
    WriteReport(report);

    // An answer counts once the write is seen complete too; it is looked for before each of
    // the 250 pauses, so one that comes during the last pause is not counted as answered
    // (the count still shows it).
    std::uint8_t polls = kAnswerPolls;
    while (polls != 0) {
        if (m_transport.WritePending() == 0 && m_transport.BytesReceived() > 0) break;
        // No answer comes from a device that has gone; the write's failure is in the log.
        if (m_transport.WritePending() == 0 && m_transport.DeviceGone()) return Answer(false);
        m_pause->Pause(m_transport);
        // The workers' lines go to the box now: the posted flush waits until the update ends.
        if (m_logFlushQueued) FlushLogToBox();
        m_window.KeepAlive();
        --polls;
    }
    return Answer(polls != 0);
}

CommandAnswer CMyUsbHidTestAppDlg::Answer(bool answered) const {
    // The count first: the read thread stores the bytes before the count, so bytes read after
    // a count belong to that answer or a later one, never to an earlier one.
    CommandAnswer answer;
    answer.answered = answered;
    answer.count = m_transport.BytesReceived();
    answer.report = m_transport.InputReport();
    return answer;
}
