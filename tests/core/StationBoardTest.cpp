// SPDX-License-Identifier: GPL-3.0-or-later
// The live board of a station on terminals of every size: no line wider than the terminal
// (it would wrap, and moving the cursor up would leave its pieces behind) and never more
// lines than the terminal has rows (the board would scroll out of its own reach).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/BoardView.h"

namespace {

using Clock = std::chrono::steady_clock;
using Phase = BoardRow::Phase;

// Columns a terminal gives the text: one per character, two for the CJK ideographs and the
// full-width punctuation the cases use (their UTF-8 lead bytes).
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        columns += c >= 0xE4 && c <= 0xE9 ? 2 : c == 0xEF ? 2 : 1;
    }
    return columns;
}

struct SizeCase {
    const char* name;
    TerminalSize size;
    std::size_t devices;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

// `count` devices in every phase, the running ones with long log lines, one of them in
// Chinese, as a localised firmware's log may be.
std::vector<BoardRow> Bench(std::size_t count, Clock::time_point now) {
    std::vector<BoardRow> rows;
    for (std::size_t i = 0; i < count; ++i) {
        BoardRow row;
        row.device = "usb-1-1." + std::to_string(i + 1) + ":1.0";
        switch (i % 5) {
            case 0:
            case 3:
                row.phase = Phase::Running;
                row.state = i % 2 ? "正在写入记录 12，共 50 条：设备已确认上一条记录，继续发送"
                                  : "Sending record 12 of 50: the device took the last one, "
                                    "going on with the next";
                row.accepted = 1200;
                row.total = 5000;
                row.bytesPerSecond = 20480;
                break;
            case 1:
                row.phase = Phase::Passed;
                row.state = "succeeded (exit 0)";
                break;
            case 2:
                row.phase = Phase::Failed;
                row.state = "rejected (exit 71)";
                break;
            default:
                row.state = "waiting";
                break;
        }
        row.changed = now - std::chrono::minutes(1);
        rows.push_back(row);
    }
    return rows;
}

class Board : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Board, FitsTheTerminal) {
    const SizeCase& c = GetParam();
    const auto now = Clock::now();
    const std::vector<std::string> lines = RenderBoard(Bench(c.devices, now), c.size, now);
    EXPECT_LE(lines.size(), c.size.rows);
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_LE(Columns(line), c.size.columns) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    if (c.devices < c.size.rows) {
        // Room for every device: one line each, in order.
        ASSERT_EQ(lines.size(), c.devices);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("usb-1-1." + std::to_string(i + 1) + ":1.0", 0), 0u)
                << lines[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Board,
                         ::testing::Values(SizeCase{"ThreeDevicesOn80x24", {80, 24}, 3},
                                           SizeCase{"FortyColumns", {40, 24}, 3},
                                           SizeCase{"ThirtyDevicesOn24Rows", {80, 24}, 30},
                                           SizeCase{"OneRow", {80, 1}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the devices outnumber the rows, those running show, and one line accounts for the
// others so that nothing goes unsaid.
TEST(Board, MoreDevicesThanRowsShowsTheRunningOnesAndCountsTheRest) {
    const auto now = Clock::now();
    std::vector<BoardRow> rows = Bench(30, now);
    // One that has just ended stays in sight a moment, so that its verdict is seen.
    rows[6].changed = now;
    const std::vector<std::string> lines = RenderBoard(rows, {80, 24}, now);
    ASSERT_EQ(lines.size(), 14u);  // 13 devices and the line for the rest
    std::size_t running = 0;
    bool justEnded = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        running += lines[i].find("KiB/s") != std::string::npos;
        justEnded = justEnded || lines[i].rfind("usb-1-1.7:1.0", 0) == 0;
    }
    EXPECT_EQ(running, 12u);  // every running device of the 30
    EXPECT_TRUE(justEnded);
    // 30 devices: 12 running, 6 waiting, 6 passed (one of them shown), 6 failed.
    EXPECT_EQ(lines.back(), "… and 17 more: 6 waiting, 5 passed, 6 failed");
}

}  // namespace
