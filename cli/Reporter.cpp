#include "cli/Reporter.h"

#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

Reporter::Reporter(bool json, bool quiet)
    : m_json(json), m_quiet(quiet), m_terminal(isatty(STDERR_FILENO) == 1) {}

void Reporter::Json(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Reporter::EndBar() {
    if (!m_barShown) return;
    std::fputc('\n', stderr);
    m_barShown = false;
}

void Reporter::LogEntry(const QString& entry) {
    if (m_json) {
        static const QRegularExpression stamped(
            QStringLiteral("^(.*) \\((\\d\\d:\\d\\d:\\d\\d)\\)$"),
            QRegularExpression::DotMatchesEverythingOption);
        QString text = entry;
        if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
        QJsonObject line{{QStringLiteral("type"), QStringLiteral("log")}};
        const auto m = stamped.match(text);
        if (m.hasMatch()) {
            line[QStringLiteral("text")] = m.captured(1);
            line[QStringLiteral("time")] = m.captured(2);
        } else {
            line[QStringLiteral("text")] = text;
        }
        Json(line);
        return;
    }
    if (m_quiet) return;
    EndBar();
    QString text = entry;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Reporter::Progress(std::uint32_t accepted, std::uint32_t total) {
    if (accepted == 0 || !m_clock.isValid()) m_clock.start();
    if (m_json) {
        Json({{QStringLiteral("type"), QStringLiteral("progress")},
              {QStringLiteral("accepted"), static_cast<qint64>(accepted)},
              {QStringLiteral("total"), static_cast<qint64>(total)}});
        return;
    }
    if (m_quiet || total == 0) return;
    const double share = static_cast<double>(accepted) / total;
    const double seconds = m_clock.elapsed() / 1000.0;
    const double rate = seconds > 0 ? accepted / seconds : 0.0;
    if (!m_terminal) {
        const int tenth = static_cast<int>(share * 10);
        if (tenth == m_lastTenth) return;
        m_lastTenth = tenth;
        std::fprintf(stderr, "progress: %3d%% %u/%u bytes\n", tenth * 10, accepted, total);
        return;
    }
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(share * kWidth);
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
    const double left = rate > 0 ? (total - accepted) / rate : 0.0;
    std::fprintf(stderr, "\r[%s] %3d%% %u/%u bytes  %.1f KiB/s  %.0f s left ",
                 bar.toLatin1().constData(), static_cast<int>(share * 100), accepted, total,
                 rate / 1024.0, left);
    std::fflush(stderr);
    m_barShown = true;
}

void Reporter::Result(const char* outcome, int exitCode) {
    EndBar();
    if (m_json) {
        Json({{QStringLiteral("type"), QStringLiteral("result")},
              {QStringLiteral("outcome"), QString::fromLatin1(outcome)},
              {QStringLiteral("exit"), exitCode}});
    }
}

void Reporter::Error(const QString& text) {
    EndBar();
    if (m_json) {
        Json({{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("text"), text}});
    }
    std::fprintf(stderr, "travenquoridex-cli: %s\n", text.toUtf8().constData());
}
