// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "dialog/AttemptHistory.h"
#include "history/HistoryBook.h"

class CMyUsbHidTestAppDlg;

// The window's update attempts in the history of the user at the machine, for as long as the
// window lives: made after the dialog, gone before it. An attempt still open when the window
// goes (the device restarted and the user closed the window before it came back) ends then,
// as the command line ends one whose device never returns.
class WindowHistory {
  public:
    // `tool` is the program and its version, "travenquoridex-update 1.2.0". Problems with the
    // file go to standard error: the window's log keeps the procedure's own lines.
    WindowHistory(CMyUsbHidTestAppDlg& dialog, const std::string& tool);
    ~WindowHistory();
    WindowHistory(const WindowHistory&) = delete;
    WindowHistory& operator=(const WindowHistory&) = delete;

  private:
    CMyUsbHidTestAppDlg& m_dialog;
    HistoryBook m_book;
    AttemptHistory m_attempts;
};
