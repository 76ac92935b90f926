// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog/HeadlessWindow.h"

// Keeps field texts and limits in maps keyed by control ID, where an ID never set reads as an
// empty text or 0, and passes message boxes, the file choice and the dialog's end to optional
// handlers.
std::string HeadlessWindow::GetDlgItemText(int controlId) const {
    const auto it = m_fields.find(controlId);
    return it == m_fields.end() ? std::string() : it->second;
}

void HeadlessWindow::SetDlgItemText(int controlId, const std::string& text) {
    m_fields[controlId] = text;
}

void HeadlessWindow::SetLimitText(int controlId, int characters) {
    // The limit binds what a user types; a text the program sets stays as it is.
    m_limits[controlId] = characters;
}

int HeadlessWindow::LimitOf(int controlId) const {
    const auto it = m_limits.find(controlId);
    return it == m_limits.end() ? 0 : it->second;
}

std::optional<std::string> HeadlessWindow::ChooseUpdateFile() {
    return m_fileChooser ? m_fileChooser() : std::nullopt;
}

void HeadlessWindow::ShowMessageBox(const std::string& text, MessageIcon icon) {
    if (m_messageBox) m_messageBox(text, icon);
}

void HeadlessWindow::EndDialog(int result) {
    // Stored before the handler runs, so a handler that asks Result() already finds it.
    m_result = result;
    if (m_end) m_end(result);
}
