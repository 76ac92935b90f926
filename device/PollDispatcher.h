// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/Dispatcher.h"

// A dispatcher without a window system: a poll() loop on the thread that created it, which
// is the dialog thread. Posts from other threads wake it through a pipe. The command line and
// the tests run on it. POSIX only.
class PollDispatcher final : public Dispatcher {
  public:
    PollDispatcher();
    ~PollDispatcher() override;
    PollDispatcher(const PollDispatcher&) = delete;
    PollDispatcher& operator=(const PollDispatcher&) = delete;

    void Post(std::function<void()> fn) override;
    void PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;
    std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> fn) override;
    int Run() override;
    void Quit(int code) override;
    void ProcessEvents(std::chrono::milliseconds maxWait) override;

    // Runs the loop until `done` holds or `timeout` has passed; true when it holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  private:
    using Clock = std::chrono::steady_clock;
    class FdWatch;
    struct Timer {
        Clock::time_point due;
        std::uint64_t order;
        std::function<void()> fn;
    };

    void RunPosted();
    void RunDueTimers();
    void PollOnce(std::chrono::milliseconds maxWait);
    void DrainWakePipe();
    bool Quitting();

    int m_wake[2] = {-1, -1};
    std::mutex m_mutex;  // guards m_posted and m_quit
    std::deque<std::function<void()>> m_posted;
    std::optional<int> m_quit;
    // Dialog thread only.
    std::vector<Timer> m_timers;
    std::uint64_t m_timerOrder = 0;
    std::map<int, std::function<void()>> m_watches;
    std::uint64_t m_watchGeneration = 0;
};
