// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/win32/TextProgressCtrl.h"
#include "dialog/DialogWindow.h"
#include "dialog/KeepAliveThrottle.h"
#include "dialog/MyUsbHidTestAppDlg.h"

class Win32HidPlatform;

// Dialog 102 as a Win32 dialog: the template from the resource script, the dialog procedure
// forwarding its buttons, its first show, its close box, Enter and Esc and its device
// notifications to the dialog class, and the window services that class asks for.
//
// While the update procedure runs, its waits call KeepAlive: the window paints and answers
// the desktop, but the user's input, the close box and device notifications stay queued (or
// are queued again) until the procedure ends; then they take their turn, as the original's
// did after its busy loop.
class Win32DialogWindow final : public DialogWindow {
  public:
    // `platform` and `dispatcher` must outlive the window. `hid` is the real platform when
    // it is one (the dialog registers itself for its notifications), otherwise null.
    Win32DialogWindow(HidPlatform& platform, Dispatcher& dispatcher, Win32HidPlatform* hid);
    ~Win32DialogWindow() override;
    Win32DialogWindow(const Win32DialogWindow&) = delete;
    Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

    // Runs the dialog modally; returns how it ended (IDOK, IDCANCEL), or -1 when it could not
    // be created.
    INT_PTR DoModal();
    // Creates the dialog without a loop of its own (for the tests); null on failure. It goes
    // with this object.
    HWND Create();

    CMyUsbHidTestAppDlg& Dlg() { return *m_dlg; }
    HWND Handle() const { return m_hwnd; }
    CTextProgressCtrl& ProgressBar() { return m_progress; }
    // Where the file dialog of "Open" starts (UTF-8; empty: the system's choice).
    void SetFileDialogDirectory(const std::string& directory) { m_fileDirectory = directory; }
    // Called after each KeepAlive that served the window, once its paints are on the screen
    // (the demo says there that the bar shows where it pauses).
    void SetServedObserver(std::function<void()> observer) { m_served = std::move(observer); }

    // DialogWindow.
    std::string GetDlgItemText(int controlId) const override;
    void SetDlgItemText(int controlId, const std::string& text) override;
    void SetLimitText(int controlId, int characters) override;
    void FocusField(int controlId) override;
    void AppendToLogBox(const std::string& text) override;
    std::optional<std::string> ChooseUpdateFile() override;
    void ShowMessageBox(const std::string& text, MessageIcon icon) override;
    void EndDialog(int result) override;
    void KeepAlive() override;
    ProgressControl& Progress() override { return m_progress; }

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void CenterOnWorkArea();
    bool HoldWhileBusy(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(WPARAM wParam);
    bool OnPaintIconic();

    HidPlatform& m_platform;
    Win32HidPlatform* m_hid;
    HWND m_hwnd = nullptr;
    bool m_modeless = false;
    bool m_shown = false;
    HICON m_hIcon;  // shared resource icon: never destroyed
    KeepAliveThrottle m_keepAlive;
    std::string m_fileDirectory;
    std::function<void()> m_served;
    CTextProgressCtrl m_progress;
    // Last: it goes first, joining its workers while the window they log to still exists.
    std::unique_ptr<CMyUsbHidTestAppDlg> m_dlg;
};
