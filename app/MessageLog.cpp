// The message log: every step and failure of the tool becomes text appended to the log box.

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QTime>

#include "app/MyUsbHidTestAppDlg.h"

void CMyUsbHidTestAppDlg::AppendLog(QString text, int withTime, int newLine) {
    {
        // One lock around the whole entry keeps entries whole and in order, whichever thread
        // writes them; the time is read under it too, so stamps never go backwards.
        std::lock_guard lock(m_logMutex);
        if (withTime == 1) {
            text += QStringLiteral(" (") +
                    QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(')');
        }
        if (newLine == 1) text += QStringLiteral("\r\n");
        m_logText += text;
        if (m_logObserver) m_logObserver(text);
    }
    if (QThread::currentThread() == thread()) {
        FlushLogToBox();
    } else if (!m_logFlushQueued.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_logFlushQueued = false;
                FlushLogToBox();
            },
            Qt::QueuedConnection);
    }
}

void CMyUsbHidTestAppDlg::ShowMessage(const char* text, int withTime, int newLine) {
    AppendLog(QString::fromUtf8(text), withTime, newLine);
}

QString CMyUsbHidTestAppDlg::NumberToText(int value, int radix) {
    if (radix == 10) return QString::number(value);
    // Other radixes convert the value as an unsigned 32-bit number, as the C library does.
    QString text = QString::number(static_cast<std::uint32_t>(value), radix);
    if (radix == 16) text = text.rightJustified(4, QLatin1Char('0'));
    return text.toUpper();
}

QString CMyUsbHidTestAppDlg::LogText() const {
    std::lock_guard lock(m_logMutex);
    // A copy of its own: the text is appended to from other threads meanwhile.
    return QString(m_logText.constData(), m_logText.size());
}

void CMyUsbHidTestAppDlg::FlushLogToBox() {
    QString tail;
    {
        std::lock_guard lock(m_logMutex);
        tail = QString(m_logText.constData() + m_logShown, m_logText.size() - m_logShown);
        m_logShown = m_logText.size();
    }
    if (tail.isEmpty() || m_logBox == nullptr) return;
    // The box keeps lines apart by itself; a lone CR would show as a stray character.
    tail.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor = m_logBox->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(tail);
    m_logBox->setTextCursor(cursor);
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
    // The update procedure keeps the dialog thread until it ends: show each line now.
    if (m_logBox->isVisible()) m_logBox->viewport()->repaint();
}
