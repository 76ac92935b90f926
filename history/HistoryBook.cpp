// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryBook.h"

#include "history/HistoryFile.h"

HistoryBook::HistoryBook(std::string path, std::string tool, Warning warn)
    : m_path(std::move(path)), m_tool(std::move(tool)), m_warn(std::move(warn)) {}

void HistoryBook::Write(const HistoryRecord& record) {
    if (m_path.empty()) return;
    const std::string line = HistoryRecordLine(record);
    std::string error;
    bool warn = false;
    {
        // The file lock orders the processes; this keeps one warning for the threads.
        const std::lock_guard lock(m_mutex);
        if (!AppendHistoryLine(m_path, line, error) && !m_warned) {
            m_warned = true;
            warn = true;
        }
    }
    if (warn && m_warn) m_warn(m_path, error);
}
