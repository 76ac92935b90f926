// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "dialog/DialogWindow.h"
#include "dialog/ProgressControl.h"

// A window that shows nothing: the identity fields and the progress bar keep their values,
// the log box is the log itself, and message boxes, the file dialog and the end of the dialog
// go to whoever set a handler (the command line prints, the tests record). Without a handler
// a message box is dropped, the file dialog is cancelled and the end changes nothing.
class HeadlessWindow final : public DialogWindow {
  public:
    std::string GetDlgItemText(int controlId) const override;
    void SetDlgItemText(int controlId, const std::string& text) override;
    void SetLimitText(int controlId, int characters) override;
    void FocusField(int controlId) override { m_focus = controlId; }
    void AppendToLogBox(const std::string& text) override { m_logBox += text; }
    std::optional<std::string> ChooseUpdateFile() override;
    void ShowMessageBox(const std::string& text, MessageIcon icon) override;
    void EndDialog(int result) override;
    void KeepAlive() override { ++m_keepAlives; }
    ProgressControl& Progress() override { return m_progress; }

    using MessageBoxFn = std::function<void(const std::string& text, MessageIcon icon)>;
    void SetMessageBoxHandler(MessageBoxFn fn) { m_messageBox = std::move(fn); }
    using FileChooserFn = std::function<std::optional<std::string>()>;
    void SetFileChooser(FileChooserFn fn) { m_fileChooser = std::move(fn); }
    using EndFn = std::function<void(int result)>;
    void SetEndHandler(EndFn fn) { m_end = std::move(fn); }

    // What the window was told, for the programs and tests that drive it.
    int LimitOf(int controlId) const;
    int FocusedField() const { return m_focus; }
    const std::string& LogBoxText() const { return m_logBox; }
    std::optional<int> Result() const { return m_result; }
    long KeepAlives() const { return m_keepAlives; }
    HeadlessProgress& Bar() { return m_progress; }

  private:
    std::map<int, std::string> m_fields;
    std::map<int, int> m_limits;
    int m_focus = 0;
    std::string m_logBox;
    HeadlessProgress m_progress;
    MessageBoxFn m_messageBox;
    FileChooserFn m_fileChooser;
    EndFn m_end;
    std::optional<int> m_result;
    long m_keepAlives = 0;
};
