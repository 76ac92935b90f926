// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/MessageWindow.h"

namespace {

constexpr wchar_t kClassName[] = L"TravenquoridexMessageWindow";

void RegisterClassOnce() {
    // Registered once per process; a second RegisterClass would fail harmlessly, but the
    // static keeps it to one call from whichever thread comes first.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
}

}  // namespace

MessageWindow::MessageWindow(Handler handler) : m_handler(std::move(handler)) {
    RegisterClassOnce();
    m_hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (m_hwnd != nullptr) {
        // The class's procedure is DefWindowProc, so nothing reaches this object before it
        // is fully built; from here on its own procedure takes over.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    }
}

MessageWindow::~MessageWindow() {
    if (m_hwnd != nullptr) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self != nullptr && self->m_handler && self->m_handler(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
