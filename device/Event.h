// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A manual-reset event: once set it stays set until reset. Cancel() is permanent and wakes
// every waiter for good, so a thread that is told to stop can never sleep through it.
class Event {
  public:
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_cv.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    bool IsSet() const {
        std::lock_guard lock(m_mutex);
        return m_set || m_cancelled;
    }
    void Cancel() {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_cv.notify_all();
    }
    // Undoes Cancel and Set: for a thread started again after it was told to stop.
    void Rearm() {
        std::lock_guard lock(m_mutex);
        m_set = false;
        m_cancelled = false;
    }
    // Returns when the event is set or cancelled.
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_set || m_cancelled; });
    }
    // Returns true when set or cancelled, false when the time ran out first.
    template <typename Rep, typename Period>
    bool WaitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_set || m_cancelled; });
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
    bool m_cancelled = false;
};
