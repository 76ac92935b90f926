// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <vector>

#include "device/Dispatcher.h"

class QEventLoop;

// The dispatcher on Qt's event loop: posts are queued calls on the thread that created it
// (the GUI thread), timers are single-shot QTimers, descriptor watches QSocketNotifiers.
//
// While a Hold is alive (the window keeps itself alive during a command's wait), the work
// posted here waits: hot-plug events and the simulated device's timers must not run inside
// the update procedure. It runs, in the order it came, once the loop is free again.
class QtDispatcher final : public Dispatcher {
  public:
    QtDispatcher() = default;
    void Post(std::function<void()> fn) override;
    void PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;
    std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> fn) override;
    int Run() override;
    void Quit(int code) override;
    void ProcessEvents(std::chrono::milliseconds maxWait) override;

    class Hold {
      public:
        explicit Hold(QtDispatcher& owner) : m_owner(owner) { ++m_owner.m_holds; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        QtDispatcher& m_owner;
    };

    // Runs `fn` now, or keeps it for later while held (or while earlier work still waits).
    void RunOrKeep(std::function<void()> fn);

  private:
    void ScheduleDrain();
    void Drain();

    QObject m_context;                 // queued calls and timers die with it
    std::vector<QEventLoop*> m_loops;  // the Run calls under way, innermost last
    int m_holds = 0;
    std::deque<std::function<void()>> m_kept;
    bool m_drainScheduled = false;
};
