// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "device/Dispatcher.h"

// Kept free of <windows.h>, whose macros (SetDlgItemText and the like) would rename the
// methods of the code that includes this: the window handle is the system's HWND.
struct HWND__;
class MessageWindow;

// The dispatcher on the Win32 message loop of the thread that creates it, the dialog thread.
// Posted work travels as a message to a hidden window of its own, delays are SetTimer timers
// of that window. Whatever loop pumps the thread's messages runs them: Run() below, a modal
// dialog's loop, a message box's. A loop that takes only paint messages (the window's
// KeepAlive while a command waits) leaves them queued.
class Win32Dispatcher final : public Dispatcher {
  public:
    Win32Dispatcher();
    ~Win32Dispatcher() override;
    Win32Dispatcher(const Win32Dispatcher&) = delete;
    Win32Dispatcher& operator=(const Win32Dispatcher&) = delete;

    void Post(std::function<void()> fn) override;
    void PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;
    int Run() override;
    void Quit(int code) override;
    void ProcessEvents(std::chrono::milliseconds maxWait) override;

    // Runs the loop until `done` holds or `timeout` has passed; true when it holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // The window the posted work and the timers are sent to.
    HWND__* Window() const;

  private:
    bool OnMessage(unsigned message, std::uintptr_t wParam);
    void RunPosted();
    void RunTimer(std::uintptr_t id);
    std::optional<int> TakeQuit();
    // Dispatches what is queued now; false when there was nothing.
    bool DispatchQueued();

    std::mutex m_mutex;  // guards m_posted and m_quit
    std::deque<std::function<void()>> m_posted;
    std::optional<int> m_quit;
    // Dialog thread only.
    std::map<std::uintptr_t, std::function<void()>> m_timers;
    std::uintptr_t m_nextTimer = 1;
    // Last: destroyed first, before the state its messages reach.
    std::unique_ptr<MessageWindow> m_window;
};
