// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

class ProgressControl;

// Control IDs of dialog 102.
enum ControlId : int {
    IDC_VID = 1001,
    IDC_PID = 1002,
    IDC_PVN = 1021,
    IDC_OPEN = 1022,
    IDC_EXIT = 1023,
    IDC_PROGRESS = 1024,
    IDC_UPDATE = 1025,
    IDC_LOG = 1030,
};

// How a message box looks.
enum class MessageIcon { Warning, Information };

// Results a dialog ends with. Windows' headers define the same two, with the same values, as
// macros.
#ifndef IDOK
enum DialogResult : int { IDOK = 1, IDCANCEL = 2 };
#endif

// What the dialog class needs of its window: the Qt window, the Win32 dialog, and windows
// that show nothing (the command line, the tests) implement it. Every call comes on the
// dialog thread; texts are UTF-8.
class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    // The hidden identity fields 1001, 1002 and 1021.
    virtual std::string GetDlgItemText(int controlId) const = 0;
    virtual void SetDlgItemText(int controlId, const std::string& text) = 0;
    virtual void SetLimitText(int controlId, int characters) = 0;
    // Gives the field the focus and selects its text, after a warning about it.
    virtual void FocusField(int controlId) = 0;

    // The log box: `text` is what the log gained since the last call, "\r\n" between lines.
    // Scrolls to the end.
    virtual void AppendToLogBox(const std::string& text) = 0;

    // The file-open dialog: the chosen file's full path, or nothing when it was cancelled.
    virtual std::optional<std::string> ChooseUpdateFile() = 0;

    // A modal message box captioned with the application's name.
    virtual void ShowMessageBox(const std::string& text, MessageIcon icon) = 0;

    // Ends the dialog with `result`; the application then ends.
    virtual void EndDialog(int result) = 0;

    // Called between two looks while a command waits for its answer: the window paints and
    // answers the desktop, but takes no user input and no device notification.
    virtual void KeepAlive() = 0;

    // The progress bar, control 1024.
    virtual ProgressControl& Progress() = 0;
};
