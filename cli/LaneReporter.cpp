// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LaneReporter.h"

#include <cstdio>
#include <nlohmann/json.hpp>

// Turns the reports of one device's run into tagged JSON or plain lines, all written through a
// board held by reference, which must outlive this object. In JSON mode each report is built as an
// object and passed to Json; in text mode a live board takes log lines and progress into the
// device's row instead of having them printed. Begin opens the row at construction, and Result
// closes it in both modes.
LaneReporter::LaneReporter(bool json, bool quiet, std::string device, std::size_t row,
                           StationBoard& board)
    : Reporter(json, quiet), m_device(std::move(device)), m_row(row), m_board(board) {
    m_board.Begin(m_row);
}

void LaneReporter::Json(const nlohmann::json& object) {
    nlohmann::json tagged = object;
    tagged["device"] = m_device;
    // Without the replace handler, dump throws on text that is not valid UTF-8; with it, bad bytes
    // become U+FFFD.
    m_board.Write(stdout, tagged.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void LaneReporter::LogEntry(const ::LogEntry& entry) {
    if (JsonMode()) {
        nlohmann::json line{{"type", "log"}, {"text", entry.text}};
        if (entry.stamped) line["time"] = entry.time;
        Json(line);
        return;
    }
    // The log's own line breaks are dropped: a line of the station's output is one line of
    // one device's log, with the device in front.
    std::string text = entry.Shown();
    std::string flat;
    for (char c : text) {
        if (c != '\r' && c != '\n') flat += c;
    }
    if (flat.empty()) return;
    if (m_board.Live()) {
        m_board.SetState(m_row, entry.text);
        return;
    }
    if (!Quiet()) m_board.Write(stdout, m_device + ": " + flat);
}

void LaneReporter::Progress(std::uint32_t accepted, std::uint32_t total) {
    if (JsonMode()) {
        Json({{"type", "progress"}, {"accepted", accepted}, {"total", total}});
        return;
    }
    if (Quiet() || total == 0) return;
    if (m_board.Live()) {
        m_board.SetProgress(m_row, accepted, total);
        return;
    }
    // Steps of ten percent, rounded down: 5000 of 12000 gives 4, told as "40%". Since m_lastTenth
    // starts at -1, 0% is told too.
    const int tenth = static_cast<int>(static_cast<double>(accepted) / total * 10);
    if (tenth == m_lastTenth) return;
    m_lastTenth = tenth;
    m_board.Write(stderr, "progress: " + m_device + ": " + std::to_string(tenth * 10) + "% " +
                              std::to_string(accepted) + "/" + std::to_string(total) + " bytes");
}

void LaneReporter::Result(const char* outcome, int exitCode, const nlohmann::json& more) {
    if (JsonMode()) {
        nlohmann::json line = more;
        // Set after the copy, so these keys win over the same ones in `more`.
        line["type"] = "result";
        line["outcome"] = outcome;
        line["exit"] = exitCode;
        Json(line);
    }
    m_board.SetResult(m_row, outcome, exitCode);
}

void LaneReporter::Error(const std::string& text, const nlohmann::json& details) {
    NoteError();
    if (JsonMode()) {
        nlohmann::json line = details;
        line["type"] = "error";
        line["text"] = text;
        Json(line);
    }
    // Reaches stderr in JSON mode and with quiet as well.
    m_board.Write(stderr, "travenquoridex-cli: " + m_device + ": " + text);
}
