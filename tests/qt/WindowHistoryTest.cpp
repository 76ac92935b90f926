// SPDX-License-Identifier: GPL-3.0-or-later
// The window keeps its update attempts in the history of the user at the machine, under the
// state folder the system names.

#include <gtest/gtest.h>

#include <string>

#include "history/HistoryFile.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace {

// Runs the demo program once with its window drawn offscreen, then reads back the history file
// that run left and checks its record field by field. XDG_STATE_HOME leads the child to a fresh
// folder, so records of other runs cannot disturb the count of one. The ASSERTs end the test
// early, so records[0] is never read from an empty list.
TEST(WindowProgramHistory, AnUpdateThroughTheWindowIsRecorded) {
    testing_support::TempDir state;
    const std::string folder = state.Path().string();
    const testing_support::ProgramRun run = testing_support::RunProgram(
        {TQ_DEMO_PROGRAM, "--autorun", TQ_SAMPLE_FILE, "--exit-when-done"},
        {.timeout = std::chrono::seconds(60),
         .environment = {"QT_QPA_PLATFORM=offscreen", "XDG_STATE_HOME=" + folder}});
    ASSERT_TRUE(run.finished) << testing_support::Describe(run);
    ASSERT_EQ(run.exitCode, 0) << testing_support::Describe(run);

    const HistoryContents contents = ReadHistory(folder + "/travenquoridex/history.jsonl");
    ASSERT_TRUE(contents.opened) << contents.error;
    ASSERT_EQ(contents.records.size(), 1u);
    const HistoryRecord& r = contents.records[0];
    // With a start position of 0, rfind can match only at index 0, which makes this a prefix test;
    // what follows the blank is left open.
    EXPECT_EQ(r.tool.rfind("travenquoridex-update-demo ", 0), 0u) << r.tool;
    EXPECT_EQ(r.outcome, "succeeded");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.file, TQ_SAMPLE_FILE);
    EXPECT_TRUE(r.device.has_value());
    EXPECT_EQ(r.restarts, 1u) << "the sample device restarts into its update mode";
    EXPECT_TRUE(r.imageSha256.has_value());
    EXPECT_EQ(r.lastLine, "The Target updates successfully!");
}

}  // namespace
