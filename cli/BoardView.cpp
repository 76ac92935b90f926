// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BoardView.h"

#include <cstdio>

#include "cli/TextColumns.h"

namespace {

using Phase = BoardRow::Phase;

// How long a device that ended stays in sight when the board cannot show every device.
constexpr std::chrono::seconds kJustChanged{3};

// A log line may hold tabs or escapes of its own: on the board they would move the cursor.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

std::string RowText(const BoardRow& row) {
    char text[256];
    if (row.total == 0) {
        std::snprintf(text, sizeof text, "%-28s %-22s ", row.device.c_str(), "");
    } else {
        constexpr int kWidth = 10;
        const double share = static_cast<double>(row.accepted) / row.total;
        const int filled = static_cast<int>(share * kWidth);
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(kWidth - filled), '.');
        std::snprintf(text, sizeof text, "%-28s [%s] %3d%% %6.1f KiB/s  ", row.device.c_str(),
                      bar.c_str(), static_cast<int>(share * 100), row.bytesPerSecond / 1024.0);
    }
    return Printable(text + row.state);
}

// The line that stands for the devices not shown, by what they are doing.
std::string Summary(const std::vector<const BoardRow*>& hidden) {
    std::size_t count[4] = {};
    for (const BoardRow* row : hidden) ++count[static_cast<int>(row->phase)];
    std::string text = "… and " + std::to_string(hidden.size()) + " more: ";
    if (count[static_cast<int>(Phase::Running)] > 0) {
        text += std::to_string(count[static_cast<int>(Phase::Running)]) + " running, ";
    }
    return text + std::to_string(count[static_cast<int>(Phase::Waiting)]) + " waiting, " +
           std::to_string(count[static_cast<int>(Phase::Passed)]) + " passed, " +
           std::to_string(count[static_cast<int>(Phase::Failed)]) + " failed";
}

}  // namespace

std::vector<std::string> RenderBoard(const std::vector<BoardRow>& rows, TerminalSize size,
                                     std::chrono::steady_clock::time_point now) {
    // A line longer than the terminal wraps, and a board taller than it scrolls: either way
    // moving the cursor up by the lines drawn no longer reaches the board's top.
    const std::size_t height = size.rows > 0 ? size.rows : 1;
    std::vector<const BoardRow*> shown;
    std::vector<const BoardRow*> hidden;
    if (rows.size() <= height) {
        for (const BoardRow& row : rows) shown.push_back(&row);
    } else {
        // The devices being written, and those that just ended so that their verdict is
        // seen; one line tells the rest.
        for (const BoardRow& row : rows) {
            const bool inSight = row.phase == Phase::Running || now - row.changed <= kJustChanged;
            if (inSight && shown.size() + 1 < height) {
                shown.push_back(&row);
            } else {
                hidden.push_back(&row);
            }
        }
    }
    std::vector<std::string> lines;
    for (const BoardRow* row : shown) lines.push_back(ClipToColumns(RowText(*row), size.columns));
    if (!hidden.empty()) lines.push_back(ClipToColumns(Summary(hidden), size.columns));
    return lines;
}
