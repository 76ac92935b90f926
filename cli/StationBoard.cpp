// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationBoard.h"

#include <cstdio>

StationBoard::StationBoard(std::vector<std::string> devices, bool live) : m_live(live) {
    for (std::string& device : devices) m_rows.push_back({{std::move(device), "waiting"}});
}

std::size_t StationBoard::RowOf(const std::string& device) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].view.device == device) return i;
    }
    m_rows.push_back({{device, "waiting"}});
    return m_rows.size() - 1;
}

void StationBoard::Write(std::FILE* stream, const std::string& line) {
    std::lock_guard lock(m_mutex);
    // The board goes, the line takes its place, the board comes back under it.
    if (m_live && !m_closed) EraseLocked();
    std::fputs(line.c_str(), stream);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stream);
    std::fflush(stream);
    if (m_live && !m_closed) DrawLocked();
}

void StationBoard::Change(Row& row, BoardRow::Phase phase) {
    if (row.view.phase == phase) return;
    row.view.phase = phase;
    row.view.changed = std::chrono::steady_clock::now();
}

void StationBoard::Begin(std::size_t row) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows[row];
    r = Row{{r.view.device, "starting"}};
    Change(r, BoardRow::Phase::Running);
    if (m_live) DrawLocked();
}

void StationBoard::SetState(std::size_t row, std::string state) {
    std::lock_guard lock(m_mutex);
    m_rows[row].view.state = std::move(state);
    if (m_live) DrawLocked();
}

void StationBoard::SetProgress(std::size_t row, std::uint32_t accepted, std::uint32_t total) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows[row];
    const auto now = std::chrono::steady_clock::now();
    if (accepted == 0 || r.view.total == 0) r.started = now;
    r.view.accepted = accepted;
    r.view.total = total;
    r.last = now;
    const double seconds = std::chrono::duration<double>(r.last - r.started).count();
    r.view.bytesPerSecond = seconds > 0 ? accepted / seconds : 0.0;
    if (m_live && (accepted == total || now - m_lastDraw >= std::chrono::milliseconds(100))) {
        DrawLocked();
    }
}

void StationBoard::SetResult(std::size_t row, std::string outcome, int exitCode) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows[row];
    r.view.state = std::move(outcome) + " (exit " + std::to_string(exitCode) + ")";
    Change(r, exitCode == 0 ? BoardRow::Phase::Passed : BoardRow::Phase::Failed);
    if (m_live) DrawLocked();
}

void StationBoard::Finish() {
    std::lock_guard lock(m_mutex);
    if (m_live && !m_closed) {
        DrawLocked();
        // Later lines go under the last drawing.
        if (m_drawn > 0) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    m_drawn = 0;
    m_closed = true;
}

// The board's lines end without a line break: its last line may be the terminal's last row,
// and a break there would scroll the board's first line out of the cursor's reach.
void StationBoard::EraseLocked() {
    if (m_drawn == 0) return;
    std::fputs("\r", stderr);
    if (m_drawn > 1) std::fprintf(stderr, "\x1b[%zuA", m_drawn - 1);
    std::fputs("\x1b[J", stderr);
    std::fflush(stderr);
    m_drawn = 0;
}

void StationBoard::DrawLocked() {
    if (m_closed) return;
    EraseLocked();
    std::vector<BoardRow> views;
    for (const Row& row : m_rows) views.push_back(row.view);
    // Asked at every drawing, so that the next one after a resize fits the new size. The last
    // column stays empty: some consoles wrap as soon as it is written to.
    TerminalSize size = QueryTerminalSize();
    size.columns = size.columns > 1 ? size.columns - 1 : 1;
    const auto now = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = RenderBoard(views, size, now);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = lines.size();
    m_lastDraw = now;
}
