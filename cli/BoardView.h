// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/TerminalSize.h"

// What the live board of a station shows of one device.
struct BoardRow {
    enum class Phase { Waiting, Running, Passed, Failed };
    std::string device;
    std::string state;  // its last log line, or its verdict
    std::uint32_t accepted = 0;
    std::uint32_t total = 0;  // 0: no progress yet
    double bytesPerSecond = 0;
    Phase phase = Phase::Waiting;
    std::chrono::steady_clock::time_point changed{};  // when the phase last changed
};

// The lines of the board for a terminal of `size` at the time `now`.
std::vector<std::string> RenderBoard(const std::vector<BoardRow>& rows, TerminalSize size,
                                     std::chrono::steady_clock::time_point now);
