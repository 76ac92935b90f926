// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Reporter.h"

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Writes a run's log, progress, notes, errors and result either as text or as one JSON object a
// line. The progress bar is redrawn in place and leaves its line open on stderr, so the text paths
// call EndBar before they print anything else. JSON mode is tested before quiet mode, so --quiet
// does not hold back JSON objects. Here "\r\n" becomes "\n", while a lone carriage return stays.
std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace

Reporter::Reporter(bool json, bool quiet)
    : m_json(json), m_quiet(quiet), m_terminal(isatty(STDERR_FILENO) == 1) {}

void Reporter::Json(const nlohmann::json& object) {
    // Invalid UTF-8 from a file name or a device is replaced rather than thrown over.
    const std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed per object, so a program reading a pipe gets each one at once.
    std::fflush(stdout);
}

void Reporter::EndBar() {
    if (!m_barShown) return;
    std::fputc('\n', stderr);
    m_barShown = false;
}

void Reporter::LogEntry(const ::LogEntry& entry) {
    if (m_json) {
        nlohmann::json line{{"type", "log"}, {"text", entry.text}};
        if (entry.stamped) line["time"] = entry.time;
        Json(line);
        return;
    }
    if (m_quiet) return;
    EndBar();
    std::fputs(WithoutCarriageReturns(entry.Shown()).c_str(), stdout);
    std::fflush(stdout);
}

void Reporter::Progress(std::uint32_t accepted, std::uint32_t total) {
    const auto now = std::chrono::steady_clock::now();
    // A count of zero restarts the clock, so a further transfer gets its own rate.
    if (accepted == 0 || !m_started) m_started = now;
    if (m_json) {
        Json({{"type", "progress"}, {"accepted", accepted}, {"total", total}});
        return;
    }
    // A zero total would divide by zero below.
    if (m_quiet || total == 0) return;
    const double share = static_cast<double>(accepted) / total;
    const double seconds = std::chrono::duration<double>(now - *m_started).count();
    const double rate = seconds > 0 ? accepted / seconds : 0.0;
    if (!m_terminal) {
        // Prints only when the tenth changes: 2500 of 10000 bytes gives 2, shown as 20%. The field
        // starts at -1, so 0% is printed too.
        const int tenth = static_cast<int>(share * 10);
        if (tenth == m_lastTenth) return;
        m_lastTenth = tenth;
        std::fprintf(stderr, "progress: %3d%% %u/%u bytes\n", tenth * 10, accepted, total);
        return;
    }
    constexpr int kWidth = 30;
    // Expects `accepted` no greater than `total`, or the count of dots turns negative. A quarter
    // done gives 7 marks and 23 dots.
    const int filled = static_cast<int>(share * kWidth);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '.');
    // Uses the average rate since the start: 3000 bytes left at 1000 a second shows 3 s.
    const double left = rate > 0 ? (total - accepted) / rate : 0.0;
    std::fprintf(stderr, "\r[%s] %3d%% %u/%u bytes  %.1f KiB/s  %.0f s left ", bar.c_str(),
                 static_cast<int>(share * 100), accepted, total, rate / 1024.0, left);
    std::fflush(stderr);
    m_barShown = true;
}

void Reporter::Result(const char* outcome, int exitCode) {
    // Goes through the virtual overload, so a subclass overrides just that one.
    Result(outcome, exitCode, nlohmann::json::object());
}

void Reporter::Result(const char* outcome, int exitCode, const nlohmann::json& more) {
    EndBar();
    if (!m_json) return;
    nlohmann::json line = more;
    // Set after copying `more`, so these three win over fields of the same name there.
    line["type"] = "result";
    line["outcome"] = outcome;
    line["exit"] = exitCode;
    Json(line);
}

void Reporter::Note(const std::string& text) {
    if (m_quiet) return;
    EndBar();
    std::fprintf(stderr, "travenquoridex-cli: %s\n", text.c_str());
}

void Reporter::Error(const std::string& text) {
    Error(text, nlohmann::json::object());
}

// Not silenced by --quiet, and in JSON mode the text still goes to stderr as well.
void Reporter::Error(const std::string& text, const nlohmann::json& details) {
    EndBar();
    m_errorReported = true;
    if (m_json) {
        nlohmann::json line = details;
        line["type"] = "error";
        line["text"] = text;
        Json(line);
    }
    std::fprintf(stderr, "travenquoridex-cli: %s\n", text.c_str());
}
