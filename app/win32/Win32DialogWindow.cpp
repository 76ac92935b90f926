// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/Win32DialogWindow.h"

#include <commdlg.h>

#include <vector>

#include "app/win32/AppName.h"
#include "app/win32/Gdi.h"
#include "app/win32/resource.h"
#include "device/win32/Win32HidPlatform.h"
#include "device/win32/Win32Text.h"

namespace {

// Paint messages one KeepAlive serves at most, should a window keep asking.
constexpr int kMaxPaintsPerServe = 64;

}  // namespace

Win32DialogWindow::Win32DialogWindow(HidPlatform& platform, Dispatcher& dispatcher,
                                     Win32HidPlatform* hid)
    : m_platform(platform),
      m_hid(hid),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {
    m_dlg = std::make_unique<CMyUsbHidTestAppDlg>(platform, dispatcher, *this);
}

Win32DialogWindow::~Win32DialogWindow() {
    // The workers first: they may still log into the box.
    m_dlg.reset();
    if (m_modeless && m_hwnd != nullptr && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

INT_PTR Win32DialogWindow::DoModal() {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MYUSBHIDTESTAPP_DIALOG),
                           nullptr, &DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND Win32DialogWindow::Create() {
    m_modeless = true;
    return CreateDialogParamW(GetModuleHandleW(nullptr),
                              MAKEINTRESOURCEW(IDD_MYUSBHIDTESTAPP_DIALOG), nullptr, &DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<Win32DialogWindow*>(lParam)->m_hwnd = hwnd;
    }
    auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HoldWhileBusy(message, wParam, lParam)) return TRUE;
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;  // the dialog manager gives the focus to "Open", the first tab stop
        case WM_SHOWWINDOW:
            // The start-up sequence runs once, however often the window is shown.
            if (!m_shown) {
                m_shown = true;
                m_dlg->OnShowWindow();
            }
            return FALSE;
        case WM_COMMAND:
            OnCommand(wParam);
            return TRUE;
        case WM_CLOSE:
            m_dlg->OnClose();
            return TRUE;
        case WM_SYSCOMMAND:
            // Default processing, which lets the About item pass without any effect, as the
            // original's did.
            return FALSE;
        case WM_DEVICECHANGE:
            if (m_hid == nullptr) return FALSE;
            SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, m_hid->OnDeviceChange(wParam, lParam));
            return TRUE;
        case WM_PAINT:
            return OnPaintIconic() ? TRUE : FALSE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(m_hIcon);
        default:
            return FALSE;
    }
}

bool Win32DialogWindow::HoldWhileBusy(UINT message, WPARAM wParam, LPARAM lParam) {
    // Input stays in the queue while a command waits, but a message sent from elsewhere
    // (another program's WM_CLOSE, a click made by a test) arrives all the same: it goes back
    // to the queue and is handled after the update, where a click on the original was.
    if (!m_dlg || !m_dlg->Busy()) return false;
    const bool held = message == WM_COMMAND || message == WM_CLOSE;
    if (held) PostMessageW(m_hwnd, message, wParam, lParam);
    return held;
}

void Win32DialogWindow::OnInitDialog() {
    CenterOnWorkArea();
    m_progress.SubclassWindow(GetDlgItem(m_hwnd, IDC_PROGRESS));
    m_progress.SetBorder(true);  // the template's WS_BORDER, which Wine does not keep
    // The log only grows; an edit control would stop taking text at 32767 characters.
    SendDlgItemMessageW(m_hwnd, IDC_LOG, EM_SETLIMITTEXT, 0, 0);
    if (const HMENU menu = GetSystemMenu(m_hwnd, FALSE)) {
        wchar_t about[128] = {};
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about,
                        static_cast<int>(std::size(about))) > 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    if (m_hid != nullptr) m_hid->UseWindow(m_hwnd);
}

void Win32DialogWindow::CenterOnWorkArea() {
    // The template places the dialog at (0, 0), which the original's framework took as
    // "centre it"; the plain dialog manager would leave it in the corner.
    RECT window{};
    GetWindowRect(m_hwnd, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::OnCommand(WPARAM wParam) {
    if (HIWORD(wParam) != BN_CLICKED) return;
    switch (LOWORD(wParam)) {
        case IDC_OPEN:
            m_dlg->OnOpen();
            break;
        case IDC_EXIT:
            m_dlg->OnExit();
            break;
        case IDC_UPDATE:
            m_dlg->RunUpdate();
            break;
        case IDOK:
            m_dlg->OnOK();
            break;
        case IDCANCEL:
            m_dlg->OnCancel();
            break;
        default:
            break;
    }
}

bool Win32DialogWindow::OnPaintIconic() {
    if (!IsIconic(m_hwnd)) return false;
    PaintDC paint(m_hwnd);
    SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.get()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetClientRect(m_hwnd, &rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(paint.get(), x, y, m_hIcon);
    return true;
}

std::string Win32DialogWindow::GetDlgItemText(int controlId) const {
    const HWND item = GetDlgItem(m_hwnd, controlId);
    if (item == nullptr) return {};
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
    const int n = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return WideToUtf8(text);
}

void Win32DialogWindow::SetDlgItemText(int controlId, const std::string& text) {
    SetDlgItemTextW(m_hwnd, controlId, Utf8ToWide(text).c_str());
}

void Win32DialogWindow::SetLimitText(int controlId, int characters) {
    SendDlgItemMessageW(m_hwnd, controlId, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void Win32DialogWindow::FocusField(int controlId) {
    const HWND field = GetDlgItem(m_hwnd, controlId);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);
}

void Win32DialogWindow::AppendToLogBox(const std::string& text) {
    const HWND box = GetDlgItem(m_hwnd, IDC_LOG);
    if (box == nullptr) return;
    const std::wstring tail = Utf8ToWide(text);
    const int end = GetWindowTextLengthW(box);
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tail.c_str()));
    const LRESULT lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    SendMessageW(box, EM_LINESCROLL, 0, lines);
    // The update procedure keeps the dialog thread until it ends: show each line now.
    UpdateWindow(box);
}

std::optional<std::string> Win32DialogWindow::ChooseUpdateFile() {
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring directory = Utf8ToWide(m_fileDirectory);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = L"Update File(*.led)\0*.led\0";
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    // A name that does not exist is taken; the update reports it.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = L"HEX";
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    return WideToUtf8(file.data());
}

void Win32DialogWindow::ShowMessageBox(const std::string& text, MessageIcon icon) {
    const UINT type = MB_OK | (icon == MessageIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
    MessageBoxW(m_hwnd, Utf8ToWide(text).c_str(), ApplicationName().c_str(), type);
}

void Win32DialogWindow::EndDialog(int result) {
    if (m_modeless) {
        DestroyWindow(m_hwnd);
    } else {
        ::EndDialog(m_hwnd, result);
    }
}

void Win32DialogWindow::KeepAlive() {
    if (!m_keepAlive.Due()) return;
    // Paint messages only: clicks, keys, the dispatcher's posted work and timers (hot-plug
    // events, the workers' late log flushes) stay queued. Messages sent from other threads
    // are delivered by PeekMessage itself; the dialog procedure holds those that matter.
    MSG msg;
    for (int served = 0;
         served < kMaxPaintsPerServe && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT);
         ++served) {
        DispatchMessageW(&msg);
    }
    if (m_served) m_served();
}
