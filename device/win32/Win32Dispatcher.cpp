// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/Win32Dispatcher.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "device/win32/MessageWindow.h"

namespace {

// Private messages of the dispatcher's window.
constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kWake = WM_APP + 2;

// How many queued messages one ProcessEvents dispatches at most: work that keeps posting more
// must not hold the caller for ever.
constexpr int kMaxBatch = 256;

}  // namespace

Win32Dispatcher::Win32Dispatcher()
    : m_window(std::make_unique<MessageWindow>(
          [this](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
              result = 0;
              return OnMessage(message, wParam);
          })) {}

Win32Dispatcher::~Win32Dispatcher() {
    for (const auto& [id, fn] : m_timers) KillTimer(Window(), id);
}

HWND__* Win32Dispatcher::Window() const {
    return m_window->Handle();
}

bool Win32Dispatcher::OnMessage(unsigned message, std::uintptr_t wParam) {
    switch (message) {
        case kRunPosted:
            RunPosted();
            return true;
        case kWake:
            return true;
        case WM_TIMER:
            RunTimer(wParam);
            return true;
        default:
            return false;
    }
}

void Win32Dispatcher::Post(std::function<void()> fn) {
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_posted.empty();
        m_posted.push_back(std::move(fn));
    }
    // One message stands for everything queued until it is handled.
    if (first) PostMessageW(Window(), kRunPosted, 0, 0);
}

void Win32Dispatcher::RunPosted() {
    // Only what was posted before this message: work that posts more takes the next one.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posted);
    }
    for (auto& fn : batch) fn();
}

void Win32Dispatcher::PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    const std::uintptr_t id = m_nextTimer++;
    m_timers[id] = std::move(fn);
    const auto ms = static_cast<UINT>(std::clamp<long long>(delay.count(), 0, 0x7FFFFFFF));
    if (SetTimer(Window(), id, ms, nullptr) == 0) {
        // No timer to be had: run it from the queue instead of never.
        auto orphan = std::move(m_timers[id]);
        m_timers.erase(id);
        Post(std::move(orphan));
    }
}

void Win32Dispatcher::RunTimer(std::uintptr_t id) {
    KillTimer(Window(), id);
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    auto fn = std::move(it->second);
    m_timers.erase(it);
    fn();
}

void Win32Dispatcher::Quit(int code) {
    {
        std::lock_guard lock(m_mutex);
        m_quit = code;
    }
    // Wakes a GetMessage that has nothing else to return.
    PostMessageW(Window(), kWake, 0, 0);
}

std::optional<int> Win32Dispatcher::TakeQuit() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_quit, std::nullopt);
}

int Win32Dispatcher::Run() {
    for (;;) {
        if (const auto code = TakeQuit()) return *code;
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // Someone else's quit message: it belongs to an outer loop, pass it on.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return static_cast<int>(msg.wParam);
        }
        if (got == -1) return -1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool Win32Dispatcher::DispatchQueued() {
    MSG msg;
    int handled = 0;
    while (handled < kMaxBatch && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++handled;
    }
    return handled > 0;
}

void Win32Dispatcher::ProcessEvents(std::chrono::milliseconds maxWait) {
    if (DispatchQueued()) return;
    const auto ms = static_cast<DWORD>(std::clamp<long long>(maxWait.count(), 0, INFINITE - 1));
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchQueued();
}

bool Win32Dispatcher::RunUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUp) return false;
        ProcessEvents(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now),
                               std::chrono::milliseconds(5)));
    }
    return true;
}
