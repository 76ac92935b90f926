// SPDX-License-Identifier: GPL-3.0-or-later
// The message log: every step and failure of the tool becomes text appended to the log box.

#include <cstdio>
#include <ctime>
#include <thread>

#include "dialog/MyUsbHidTestAppDlg.h"

namespace {

// The local time as HH:MM:SS.
std::string TimeOfDay(std::chrono::system_clock::time_point when) {
    const std::time_t now = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

void CMyUsbHidTestAppDlg::AppendLog(std::string text, int withTime, int newLine) {
    {
        // One lock around the whole entry keeps entries whole and in order, whichever thread
        // writes them; the time is read under it too, so stamps never go backwards.
        std::lock_guard lock(m_logMutex);
        LogEntry entry;
        entry.text = std::move(text);
        entry.when = std::chrono::system_clock::now();
        entry.stamped = withTime == 1;
        if (entry.stamped) entry.time = TimeOfDay(entry.when);
        entry.newLine = newLine == 1;
        m_logText += entry.Shown();
        if (m_logObserver) m_logObserver(entry);
        m_logEntries.push_back(std::move(entry));
    }
    // The box belongs to the dialog thread. Its own lines show at once (the update procedure
    // keeps the thread until it ends); the workers' lines reach it through the loop, one flush
    // for however many lines came meanwhile, none lost and none out of order.
    if (std::this_thread::get_id() == m_dialogThread) {
        FlushLogToBox();
    } else if (!m_logFlushQueued.exchange(true)) {
        m_dispatcher.Post(m_guard.Wrap([this] { FlushLogToBox(); }));
    }
}

void CMyUsbHidTestAppDlg::ShowMessage(const char* text, int withTime, int newLine) {
    AppendLog(text, withTime, newLine);
}

std::string CMyUsbHidTestAppDlg::NumberToText(int value, int radix) {
    char text[40];
    if (radix == 10) {
        std::snprintf(text, sizeof text, "%d", value);
    } else if (radix == 16) {
        // Other radixes convert the value as an unsigned 32-bit number, as the C library does.
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    } else {
        std::string digits;
        auto rest = static_cast<std::uint32_t>(value);
        const auto base = static_cast<std::uint32_t>(radix < 2 || radix > 36 ? 10 : radix);
        do {
            digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rest % base]);
            rest /= base;
        } while (rest != 0);
        return digits;
    }
    return text;
}

std::string CMyUsbHidTestAppDlg::LogText() const {
    std::lock_guard lock(m_logMutex);
    return m_logText;
}

std::string CMyUsbHidTestAppDlg::LastLogText() const {
    std::lock_guard lock(m_logMutex);
    if (m_logEntries.empty()) return {};
    std::string text = m_logEntries.back().text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::vector<LogEntry> CMyUsbHidTestAppDlg::LogEntries() const {
    std::lock_guard lock(m_logMutex);
    return m_logEntries;
}

void CMyUsbHidTestAppDlg::FlushLogToBox() {
    std::string tail;
    {
        std::lock_guard lock(m_logMutex);
        // Cleared under the lock: a line appended after this takes a flush of its own.
        m_logFlushQueued = false;
        tail = m_logText.substr(m_logShown);
        m_logShown = m_logText.size();
    }
    if (!tail.empty()) m_window.AppendToLogBox(tail);
}
