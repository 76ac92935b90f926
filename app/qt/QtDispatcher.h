#pragma once

#include <QObject>
#include <vector>

#include "device/Dispatcher.h"

class QEventLoop;

// The dispatcher on Qt's event loop: posts are queued calls on the thread that created it
// (the GUI thread), timers are single-shot QTimers, descriptor watches QSocketNotifiers.
class QtDispatcher final : public Dispatcher {
  public:
    QtDispatcher() = default;
    void Post(std::function<void()> fn) override;
    void PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) override;
    std::unique_ptr<Watch> WatchReadable(int fd, std::function<void()> fn) override;
    int Run() override;
    void Quit(int code) override;
    void ProcessEvents(std::chrono::milliseconds maxWait) override;

  private:
    QObject m_context;                 // queued calls and timers die with it
    std::vector<QEventLoop*> m_loops;  // the Run calls under way, innermost last
};
