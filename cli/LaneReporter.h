// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "cli/Reporter.h"
#include "cli/StationBoard.h"

// What one device of a station run tells, on its own thread: every JSON object carries
// "device": its path; a log line or an error in text starts with the path; on a terminal the
// board's row shows the device's progress and last line instead of its log.
class LaneReporter final : public Reporter {
  public:
    LaneReporter(bool json, bool quiet, std::string device, std::size_t row, StationBoard& board);

    void LogEntry(const ::LogEntry& entry) override;
    void Progress(std::uint32_t accepted, std::uint32_t total) override;
    using Reporter::Result;
    void Result(const char* outcome, int exitCode, const nlohmann::json& more) override;
    void Error(const std::string& text, const nlohmann::json& details) override;
    void Json(const nlohmann::json& object) override;

  private:
    std::string m_device;
    std::size_t m_row;
    StationBoard& m_board;
    int m_lastTenth = -1;
};
