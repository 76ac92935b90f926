// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The dialog thread's event loop, as the core sees it. Discovery, hot-plug, the log box and
// the simulated device reach the dialog thread only through here; the Qt window, the Win32
// message loop and a plain poll() loop (the command line, the tests) implement it.
class Dispatcher {
  public:
    virtual ~Dispatcher() = default;

    // Any thread. Runs `fn` on the dialog thread, after everything posted before it.
    virtual void Post(std::function<void()> fn) = 0;

    // Dialog thread. Runs `fn` once on the dialog thread after `delay`.
    virtual void PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // Stops calling the `fn` of a WatchReadable when it goes away.
    class Watch {
      public:
        virtual ~Watch() = default;
    };
    // Dialog thread. Calls `fn` on the dialog thread each time `fd` has something to read,
    // until the returned watch is destroyed. Null where the loop cannot watch descriptors
    // (the Win32 loop: there, device notifications come as window messages).
    virtual std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> fn) {
        (void)fd;
        (void)fn;
        return nullptr;
    }

    // Dialog thread. Runs the loop until Quit; returns Quit's code.
    virtual int Run() = 0;
    // Any thread. Ends the innermost Run with `code`.
    virtual void Quit(int code) = 0;
    // Dialog thread. Runs what is due, waiting at most `maxWait` for something to come.
    virtual void ProcessEvents(std::chrono::milliseconds maxWait) = 0;
};

// Lets an object post work to the dialog thread that must not run once the object is gone.
// Create and destroy it on the dialog thread; the wrapped work checks on that thread too.
class PostGuard {
  public:
    PostGuard() : m_alive(std::make_shared<char>(0)) {}
    PostGuard(const PostGuard&) = delete;
    PostGuard& operator=(const PostGuard&) = delete;

    std::function<void()> Wrap(std::function<void()> fn) const {
        return [alive = std::weak_ptr<char>(m_alive), fn = std::move(fn)] {
            if (alive.lock()) fn();
        };
    }

  private:
    std::shared_ptr<char> m_alive;
};
