// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cli/BoardView.h"

// What a station run shows while its devices are updated at once, shared by their threads:
// on a terminal one live line per device (path, share, rate, state) redrawn in place on
// stderr, fitted to the terminal's size at each drawing (RenderBoard); elsewhere nothing
// live, the threads' lines going out whole, one at a time. Every
// write of any thread to stdout or stderr goes through Write or under Lock, so that no two
// lines ever mix.
class StationBoard {
  public:
    StationBoard(std::vector<std::string> devices, bool live);

    bool Live() const { return m_live; }
    // The row of `device`, added at the bottom when it has none yet.
    std::size_t RowOf(const std::string& device);
    // A new update on the row: what the last one showed goes.
    void Begin(std::size_t row);

    // A line for `stream`, written whole between two drawings of the board.
    void Write(std::FILE* stream, const std::string& line);

    // Row updates from the devices' threads. The board is drawn again at most ten times a
    // second for progress, at once for a change of state.
    void SetState(std::size_t row, std::string state);
    void SetProgress(std::size_t row, std::uint32_t accepted, std::uint32_t total);
    void SetResult(std::size_t row, std::string outcome, int exitCode);

    // The last drawing, so that later lines go under it; the board is not drawn again.
    void Finish();

  private:
    struct Row {
        BoardRow view;
        std::chrono::steady_clock::time_point started{};
        std::chrono::steady_clock::time_point last{};  // of the last progress: the rate stays
                                                       // what it was once a device ends
    };
    void Change(Row& row, BoardRow::Phase phase);
    void EraseLocked();
    void DrawLocked();

    std::mutex m_mutex;
    std::vector<Row> m_rows;
    const bool m_live;
    std::size_t m_drawn = 0;  // lines of the board on the screen now
    bool m_closed = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};
