// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/PollDispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Ties a handler's life to the returned object. It refers back to the dispatcher, so it must be
// destroyed first.
class PollDispatcher::FdWatch final : public Dispatcher::Watch {
  public:
    FdWatch(PollDispatcher& owner, int fd) : m_owner(owner), m_fd(fd) {}
    ~FdWatch() override {
        m_owner.m_watches.erase(m_fd);
        // Tells a PollOnce that is calling handlers that its list of descriptors is out of date.
        ++m_owner.m_watchGeneration;
    }

  private:
    PollDispatcher& m_owner;
    int m_fd;
};

PollDispatcher::PollDispatcher() {
    if (pipe(m_wake) == 0) {
        for (int fd : m_wake) {
            // Without O_NONBLOCK, Post would block on a full pipe and DrainWakePipe on an empty
            // one.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

PollDispatcher::~PollDispatcher() {
    for (int fd : m_wake) {
        if (fd >= 0) close(fd);
    }
}

void PollDispatcher::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        // Queued before the byte is written, so a loop woken by that byte finds the work.
        m_posted.push_back(std::move(fn));
    }
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    const char byte = 1;
    [[maybe_unused]] const auto written = write(m_wake[1], &byte, 1);
}

void PollDispatcher::PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The running number keeps timers with the same due time in the order they were posted.
    m_timers.push_back({Clock::now() + delay, m_timerOrder++, std::move(fn)});
}

std::unique_ptr<Dispatcher::Watch> PollDispatcher::WatchReadable(int fd, std::function<void()> fn) {
    m_watches[fd] = std::move(fn);
    ++m_watchGeneration;
    return std::make_unique<FdWatch>(*this, fd);
}

void PollDispatcher::Quit(int code) {
    {
        std::lock_guard lock(m_mutex);
        m_quit = code;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = write(m_wake[1], &byte, 1);
}

int PollDispatcher::Run() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit) {
                const int code = *m_quit;
                // Taking the code clears it, so a later Run starts afresh. A Quit made before Run
                // ends that Run at once.
                m_quit.reset();
                return code;
            }
        }
        ProcessEvents(std::chrono::milliseconds(1000));
    }
}

bool PollDispatcher::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
    const auto giveUp = Clock::now() + timeout;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= giveUp) return false;
        // Short slices, because done may come to hold through something that does not wake the
        // poll.
        ProcessEvents(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - now),
                               std::chrono::milliseconds(5)));
    }
    return true;
}

bool PollDispatcher::Quitting() {
    std::lock_guard lock(m_mutex);
    return m_quit.has_value();
}

void PollDispatcher::ProcessEvents(std::chrono::milliseconds maxWait) {
    // A quit stops the loop at once, as Qt's does: what was posted after it waits for the
    // next run (a removal after the end of an update is not the update's business).
    RunPosted();
    if (Quitting()) return;
    RunDueTimers();
    if (Quitting()) return;
    auto wait = maxWait;
    {
        std::lock_guard lock(m_mutex);
        // Handlers that just ran may have posted more; that work must not wait for the poll to
        // time out.
        if (!m_posted.empty() || m_quit) wait = std::chrono::milliseconds(0);
    }
    if (!m_timers.empty()) {
        const auto next =
            std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
                return a.due < b.due;
            })->due;
        // Rounded up: with 2.3 ms left it waits 3 ms. Rounding down would wake early and spin with
        // zero waits until the timer is due.
        const auto untilNext = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        // An overdue timer gives a negative time, which poll() would take as "wait forever".
        wait = std::max(std::chrono::milliseconds(0), std::min(wait, untilNext));
    }
    PollOnce(wait);
    if (Quitting()) return;
    RunPosted();
    if (Quitting()) return;
    RunDueTimers();
}

void PollDispatcher::RunPosted() {
    // Only what was posted before this pass: work that posts more does not starve the rest.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posted);
    }
    while (!batch.empty()) {
        std::function<void()> fn = std::move(batch.front());
        batch.pop_front();
        // Called without the lock, so fn may itself call Post or Quit.
        fn();
        if (Quitting()) {
            // The rest stays queued, ahead of what was posted meanwhile.
            std::lock_guard lock(m_mutex);
            // With A, B and C queued, if A posts D and quits, the queue becomes B, C, D.
            m_posted.insert(m_posted.begin(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
            return;
        }
    }
}

void PollDispatcher::RunDueTimers() {
    // Read once, so a timer that a handler adds during this pass waits for a later one, even with
    // no delay.
    const auto now = Clock::now();
    std::vector<Timer> due;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->due <= now) {
            // Moved out before any handler runs, since a handler may call PostDelayed and change
            // m_timers under the loop.
            due.push_back(std::move(*it));
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (std::size_t i = 0; i < due.size(); ++i) {
        due[i].fn();
        // Timers put back keep their due time and order, so the next pass sorts them as before.
        if (Quitting()) {
            // Not run yet: due at the next run of the loop.
            for (std::size_t j = i + 1; j < due.size(); ++j) m_timers.push_back(std::move(due[j]));
            return;
        }
    }
}

void PollDispatcher::DrainWakePipe() {
    char buffer[64];
    // Ends when the empty pipe makes read fail. One drain may swallow the bytes of several posts,
    // which is enough because RunPosted takes the whole queue.
    while (read(m_wake[0], buffer, sizeof buffer) > 0) {
    }
}

void PollDispatcher::PollOnce(std::chrono::milliseconds maxWait) {
    std::vector<pollfd> fds;
    // The wake pipe is always entry 0; the watched descriptors follow from entry 1.
    fds.push_back({m_wake[0], POLLIN, 0});
    for (const auto& [fd, fn] : m_watches) fds.push_back({fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(maxWait.count()));
    // Zero is a timeout and a negative result an error, such as an interrupting signal; either way
    // no handler is called and the caller carries on.
    if (ready <= 0) return;
    if (fds[0].revents != 0) DrainWakePipe();
    const std::uint64_t generation = m_watchGeneration;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        // A hang-up or error also calls the handler, which can then find out by reading.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        auto it = m_watches.find(fds[i].fd);
        if (it == m_watches.end()) continue;
        // A copy: the handler may remove its own watch.
        const auto fn = it->second;
        fn();
        // Descriptors skipped here are not lost: poll() reports them again for as long as they
        // have data.
        if (generation != m_watchGeneration) break;  // the set changed; poll again
    }
}
