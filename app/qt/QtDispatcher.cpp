// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/QtDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// Runs callbacks on the Qt event loop and keeps them back while a Hold is alive. Posts, timers and
// descriptor watches arrive as loop events and pass through RunOrKeep, which calls at once or
// appends to m_kept; a queued Drain empties that queue after the last Hold ends.
class NotifierWatch final : public Dispatcher::Watch {
  public:
    NotifierWatch(QtDispatcher& owner, int fd, std::function<void()> fn)
        : m_notifier(fd, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                         [this, &owner, fn = std::move(fn)] {
                             // Quiet until the kept call has run: the descriptor stays readable
                             // until it is read, and must not pile up calls meanwhile.
                             m_notifier.setEnabled(false);
                             owner.RunOrKeep([this, fn] {
                                 // Switched on before the call: if `fn` destroyed this watch,
                                 // m_notifier would be gone afterwards.
                                 m_notifier.setEnabled(true);
                                 fn();
                             });
                         });
    }

  private:
    QSocketNotifier m_notifier;
};

}  // namespace

QtDispatcher::Hold::~Hold() {
    // Holds nest: with two alive, the first to end leaves the count at 1 and schedules nothing.
    if (--m_owner.m_holds == 0 && !m_owner.m_kept.empty()) m_owner.ScheduleDrain();
}

void QtDispatcher::RunOrKeep(std::function<void()> fn) {
    // Waiting work keeps new work back even without a hold, or the new call would overtake it.
    if (m_holds > 0 || !m_kept.empty()) {
        m_kept.push_back(std::move(fn));
        ScheduleDrain();
        return;
    }
    fn();
}

void QtDispatcher::ScheduleDrain() {
    if (m_drainScheduled) return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Cleared first, so that a callback inside Drain can schedule the next one.
            m_drainScheduled = false;
            Drain();
        },
        Qt::QueuedConnection);
}

void QtDispatcher::Drain() {
    // A drain that lands inside a hold leaves everything for the next one.
    while (m_holds == 0 && !m_kept.empty()) {
        // Taken off the queue before it runs, because `fn` may append to m_kept or start a Hold,
        // which the loop condition then sees.
        std::function<void()> fn = std::move(m_kept.front());
        m_kept.pop_front();
        fn();
    }
    if (!m_kept.empty()) ScheduleDrain();
}

void QtDispatcher::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        &m_context, [this, fn = std::move(fn)]() mutable { RunOrKeep(std::move(fn)); },
        Qt::QueuedConnection);
}

void QtDispatcher::PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    QTimer::singleShot(delay, &m_context,
                       [this, fn = std::move(fn)]() mutable { RunOrKeep(std::move(fn)); });
}

std::unique_ptr<Dispatcher::Watch> QtDispatcher::WatchReadable(int fd, std::function<void()> fn) {
    return std::make_unique<NotifierWatch>(*this, fd, std::move(fn));
}

int QtDispatcher::Run() {
    QEventLoop loop;
    m_loops.push_back(&loop);
    const int code = loop.exec();
    m_loops.pop_back();
    return code;
}

void QtDispatcher::Quit(int code) {
    // Any thread: the loop is ended on its own thread.
    QMetaObject::invokeMethod(
        &m_context,
        [this, code] {
            // Not routed through RunOrKeep, so a hold does not delay it; without a Run under way
            // it does nothing.
            if (!m_loops.empty()) m_loops.back()->exit(code);
        },
        Qt::QueuedConnection);
}

void QtDispatcher::ProcessEvents(std::chrono::milliseconds maxWait) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWait.count() <= 0) return;
    QEventLoop waiter;
    // Bounds the wait below: the timer wakes it at the latest, any earlier event sooner, and a
    // leftover timer dies with `waiter`.
    QTimer::singleShot(maxWait, &waiter, &QEventLoop::quit);
    waiter.processEvents(QEventLoop::WaitForMoreEvents);
}
