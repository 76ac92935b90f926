#include "app/qt/QtDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace {

class NotifierWatch final : public Dispatcher::Watch {
  public:
    NotifierWatch(int fd, std::function<void()> fn) : m_notifier(fd, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                         [fn = std::move(fn)] { fn(); });
    }

  private:
    QSocketNotifier m_notifier;
};

}  // namespace

void QtDispatcher::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::PostDelayed(std::chrono::milliseconds delay, std::function<void()> fn) {
    QTimer::singleShot(delay, &m_context, std::move(fn));
}

std::unique_ptr<Dispatcher::Watch> QtDispatcher::WatchReadable(int fd, std::function<void()> fn) {
    return std::make_unique<NotifierWatch>(fd, std::move(fn));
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
            if (!m_loops.empty()) m_loops.back()->exit(code);
        },
        Qt::QueuedConnection);
}

void QtDispatcher::ProcessEvents(std::chrono::milliseconds maxWait) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWait.count() <= 0) return;
    QEventLoop waiter;
    QTimer::singleShot(maxWait, &waiter, &QEventLoop::quit);
    waiter.processEvents(QEventLoop::WaitForMoreEvents);
}
