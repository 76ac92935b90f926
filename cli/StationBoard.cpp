// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationBoard.h"

#include <cstdio>

StationBoard::StationBoard(std::vector<std::string> devices, bool live) : m_live(live) {
    for (std::string& device : devices) m_rows.push_back({std::move(device)});
}

std::size_t StationBoard::RowOf(const std::string& device) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].device == device) return i;
    }
    m_rows.push_back({device});
    return m_rows.size() - 1;
}

void StationBoard::Write(std::FILE* stream, const std::string& line) {
    std::lock_guard lock(m_mutex);
    if (m_live && !m_closed && m_drawn > 0) {
        // The board goes, the line takes its place, the board comes back under it.
        std::fprintf(stderr, "\x1b[%zuA\x1b[J", m_drawn);
        std::fflush(stderr);
        m_drawn = 0;
    }
    std::fputs(line.c_str(), stream);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stream);
    std::fflush(stream);
    if (m_live && !m_closed) DrawLocked();
}

void StationBoard::Begin(std::size_t row) {
    std::lock_guard lock(m_mutex);
    m_rows[row] = Row{m_rows[row].device};
    if (m_live) DrawLocked();
}

void StationBoard::SetState(std::size_t row, std::string state) {
    std::lock_guard lock(m_mutex);
    m_rows[row].state = std::move(state);
    if (m_live) DrawLocked();
}

void StationBoard::SetProgress(std::size_t row, std::uint32_t accepted, std::uint32_t total) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows[row];
    const auto now = std::chrono::steady_clock::now();
    if (accepted == 0 || r.total == 0) r.started = now;
    r.accepted = accepted;
    r.total = total;
    r.last = now;
    if (m_live && (accepted == total || now - m_lastDraw >= std::chrono::milliseconds(100))) {
        DrawLocked();
    }
}

void StationBoard::SetResult(std::size_t row, std::string outcome, int exitCode) {
    std::lock_guard lock(m_mutex);
    m_rows[row].state = std::move(outcome) + " (exit " + std::to_string(exitCode) + ")";
    m_rows[row].ended = true;
    if (m_live) DrawLocked();
}

void StationBoard::Finish() {
    std::lock_guard lock(m_mutex);
    if (m_live && !m_closed) DrawLocked();
    m_drawn = 0;
    m_closed = true;
}

std::string StationBoard::RowText(const Row& row) const {
    char text[512];
    if (row.total == 0) {
        std::snprintf(text, sizeof text, "%-28s %-22s %s", row.device.c_str(), "",
                      row.state.c_str());
        return text;
    }
    const double seconds = std::chrono::duration<double>(row.last - row.started).count();
    const double rate = seconds > 0 ? row.accepted / seconds : 0.0;
    constexpr int kWidth = 10;
    const double share = static_cast<double>(row.accepted) / row.total;
    const int filled = static_cast<int>(share * kWidth);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '.');
    std::snprintf(text, sizeof text, "%-28s [%s] %3d%% %6.1f KiB/s  %s", row.device.c_str(),
                  bar.c_str(), static_cast<int>(share * 100), rate / 1024.0, row.state.c_str());
    return text;
}

void StationBoard::DrawLocked() {
    if (m_closed) return;
    if (m_drawn > 0) std::fprintf(stderr, "\x1b[%zuA", m_drawn);
    for (const Row& row : m_rows) std::fprintf(stderr, "\r\x1b[K%s\n", RowText(row).c_str());
    std::fflush(stderr);
    m_drawn = m_rows.size();
    m_lastDraw = std::chrono::steady_clock::now();
}
