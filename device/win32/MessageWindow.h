// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <functional>

// A hidden message-only window on the thread that creates it: the dispatcher's target for
// posted work and timers, and the receiver of device notifications where no dialog is there
// to take them (the command line, the tests). Destroyed with the object, on the same thread.
class MessageWindow {
  public:
    // Gets every message of the window; returns true when it handled the message, with
    // `result` as the answer. Unhandled messages go to DefWindowProc.
    using Handler =
        std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return m_hwnd; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    HWND m_hwnd = nullptr;
};
