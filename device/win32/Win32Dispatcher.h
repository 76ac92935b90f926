#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "device/Dispatcher.h"
#include "device/win32/MessageWindow.h"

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
    HWND Window() const { return m_window.Handle(); }

  private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void RunPosted();
    void RunTimer(UINT_PTR id);
    std::optional<int> TakeQuit();
    // Dispatches what is queued now; false when there was nothing.
    bool DispatchQueued();

    std::mutex m_mutex;  // guards m_posted and m_quit
    std::deque<std::function<void()>> m_posted;
    std::optional<int> m_quit;
    // Dialog thread only.
    std::map<UINT_PTR, std::function<void()>> m_timers;
    UINT_PTR m_nextTimer = 1;
    MessageWindow m_window;  // last: destroyed first, before the state its messages reach
};
