// SPDX-License-Identifier: GPL-3.0-or-later
// The message log: number texts, time stamps and line ends, and entries from several threads.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;

struct NumberCase {
    int value;
    int radix;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " in radix " << c.radix;
}

class NumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToText, DecimalAndPaddedUpperCaseHex) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(CMyUsbHidTestAppDlg::NumberToText(c.value, c.radix), c.text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberToText,
                         ::testing::Values(NumberCase{0, 16, "0000"}, NumberCase{0x1A, 16, "001A"},
                                           NumberCase{0xABC, 16, "0ABC"},
                                           NumberCase{0xBEEF, 16, "BEEF"},
                                           NumberCase{0x12345, 16, "12345"},
                                           NumberCase{-1, 16, "FFFFFFFF"}, NumberCase{7, 10, "7"},
                                           NumberCase{100, 10, "100"}, NumberCase{-5, 10, "-5"},
                                           NumberCase{-2147483647 - 1, 10, "-2147483648"}));

struct FlagCase {
    const char* text;
    int withTime;
    int newLine;
    const char* pattern;  // the whole log
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" " << c.withTime << ' ' << c.newLine;
}

class AppendLogFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(AppendLogFlags, OnlyAFlagOfExactlyOneSwitchesItsPartOn) {
    const FlagCase& c = GetParam();
    SimRig rig;
    rig.dialog.AppendLog(c.text, c.withTime, c.newLine);
    EXPECT_TRUE(std::regex_match(rig.dialog.LogText(), std::regex(c.pattern)))
        << rig.dialog.LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Flags, AppendLogFlags,
    ::testing::Values(FlagCase{"Device Connected.", 1, 1,
                               "Device Connected\\. \\(\\d\\d:\\d\\d:\\d\\d\\)\r\n"},
                      FlagCase{"a", 2, 2, "a"}, FlagCase{"a", 0, 0, "a"},
                      FlagCase{"", 1, 0, " \\(\\d\\d:\\d\\d:\\d\\d\\)"},
                      FlagCase{"b", 0, 1, "b\r\n"}));

TEST(AppendLog, EntriesWithoutLineBreakContinueTheLine) {
    SimRig rig;
    rig.dialog.AppendLog("one", 0, 0);
    rig.dialog.AppendLog("two", 0, 1);
    rig.dialog.ShowMessage("该设备", 0, 1);
    EXPECT_EQ(rig.dialog.LogText(), "onetwo\r\n该设备\r\n");
    // The dialog thread's own entries reach the box at once.
    EXPECT_EQ(rig.window.LogBoxText(), "onetwo\r\n该设备\r\n");
}

// A worker's line written while the dialog thread is idle in its loop reaches the box through
// the loop; so does the next round's, and the one after: each flush the workers ask for is
// asked for anew once the last one has run.
TEST(AppendLog, WorkerLinesReachTheBoxRoundAfterRound) {
    SimRig rig;
    for (int round = 1; round <= 3; ++round) {
        const std::string line = "worker line " + std::to_string(round);
        std::thread([&] { rig.dialog.AppendLog(line, 0, 1); }).join();
        ASSERT_TRUE(rig.RunUntil([&] { return rig.window.LogBoxText() == rig.dialog.LogText(); },
                                 std::chrono::seconds(5)))
            << "round " << round << ": the log holds\n"
            << rig.dialog.LogText() << "the box shows\n"
            << rig.window.LogBoxText();
    }
}

TEST(AppendLog, ConcurrentAppendsLoseNothingAndStayWhole) {
    SimRig rig;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    auto text = [](const std::string& who, int i) { return who + " line " + std::to_string(i); };
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&rig, &text, t] {
                for (int i = 0; i < kLines; ++i) {
                    rig.dialog.AppendLog(text("worker " + std::to_string(t), i), 0, 1);
                }
            });
        }
        for (int i = 0; i < kLines; ++i) rig.dialog.AppendLog(text("dialog", i), 0, 1);
    }
    const auto lines = testing_support::LogLines(rig.dialog.LogEntries());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>((kThreads + 1) * kLines));
    for (int t = 0; t < kThreads; ++t) {
        // Each writer's lines are all there, whole and in its own order.
        const std::string who = "worker " + std::to_string(t);
        std::vector<std::string> mine;
        for (const std::string& l : lines) {
            if (testing_support::StartsWith(l, who + " ")) mine.push_back(l);
        }
        ASSERT_EQ(mine.size(), static_cast<std::size_t>(kLines));
        for (int i = 0; i < kLines; ++i) EXPECT_EQ(mine[i], text(who, i));
    }
    // The workers' lines reach the box through the loop.
    rig.RunUntil([&] { return rig.window.LogBoxText() == rig.dialog.LogText(); });
    EXPECT_EQ(rig.window.LogBoxText(), rig.dialog.LogText());
}

}  // namespace
