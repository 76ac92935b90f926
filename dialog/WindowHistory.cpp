// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog/WindowHistory.h"

#include <cstdio>

#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateOutcome.h"
#include "history/HistoryPlace.h"

namespace {

// The window is named in the warning, since the window's own log does not show it.
HistoryBook::Warning OnStandardError(const std::string& tool) {
    // The name ends at the first blank: "travenquoridex-update 1.2.0" gives
    // "travenquoridex-update". Without a blank, find returns npos and the whole text is kept.
    const std::string program = tool.substr(0, tool.find(' '));
    return [program](const std::string& path, const std::string& reason) {
        std::fprintf(stderr, "%s: warning: %s\n", program.c_str(),
                     HistoryUnwritableText(path, reason).c_str());
        std::fflush(stderr);
    };
}

}  // namespace

WindowHistory::WindowHistory(CMyUsbHidTestAppDlg& dialog, const std::string& tool)
    : m_dialog(dialog),
      m_book(DefaultHistoryPath(), tool, OnStandardError(tool)),
      m_attempts(m_book) {
    // Registered last, once the book and the attempts that use it exist.
    m_dialog.SetAttemptObserver(&m_attempts);
}

WindowHistory::~WindowHistory() {
    m_attempts.EndOpenAttempt(m_dialog, UpdateOutcomeName(UpdateOutcome::RestartPending),
                              UpdateOutcomeExitStatus(UpdateOutcome::RestartPending));
    // The dialog outlives this object, so it must drop the pointer before m_attempts is destroyed.
    m_dialog.SetAttemptObserver(nullptr);
}
