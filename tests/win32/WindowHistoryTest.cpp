// SPDX-License-Identifier: GPL-3.0-or-later
// The window program keeps its update attempts in the history under %LOCALAPPDATA%, as a user
// runs it: the demo chooses a file, presses "Update" and closes when the update has ended.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "device/win32/Win32Text.h"
#include "engine/UpdatePacker.h"
#include "history/HistoryFile.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace {

// Resolves the demo's path against this test's own executable, so the result doesn't depend on the
// working directory; lexically_normal folds any ".." without touching the disk.
std::string DemoPath() {
    std::wstring self(MAX_PATH, L'\0');
    // The call returns the length without the terminator, so resizing cuts the unused null padding
    // that would otherwise end up inside the path.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return WideToUtf8((std::filesystem::path(self).parent_path() / TQ_DEMO_RELATIVE_PATH)
                          .lexically_normal()
                          .wstring());
}

TEST(WindowProgramHistory, AnUpdateThroughTheWindowIsRecorded) {
    testing_support::TempDir dir;
    // 600 bytes in records of 60 make the 10 records expected below.
    const std::string file = dir.Write(
        "UH1_window.led", FormatUpdateText(PackRecords(testing_support::Firmware(600), 60)));
    // A fresh directory stands in for the user's own, so the real history stays untouched and
    // exactly one record can be expected.
    const std::string local = dir.File("LocalAppData");
    std::filesystem::create_directory(std::filesystem::u8path(local));
    const testing_support::ProgramRun run = testing_support::RunProgram(
        {DemoPath(), "--autorun", file, "--exit-when-done"},
        {.timeout = std::chrono::seconds(90), .environment = {"LOCALAPPDATA=" + local}});
    // Checked before the exit code, which means little for a run that hit the 90-second timeout.
    ASSERT_TRUE(run.finished) << testing_support::Describe(run);
    ASSERT_EQ(run.exitCode, 0) << testing_support::Describe(run);

    const HistoryContents contents = ReadHistory(local + "\\travenquoridex\\history.jsonl");
    ASSERT_TRUE(contents.opened) << contents.error;
    ASSERT_EQ(contents.records.size(), 1u);
    const HistoryRecord& r = contents.records[0];
    // rfind from position 0 can match only at the start, making this a prefix test.
    EXPECT_EQ(r.tool.rfind("travenquoridex-update-demo ", 0), 0u) << r.tool;
    EXPECT_EQ(r.outcome, "succeeded");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.records, 10u);
    EXPECT_EQ(r.restarts, 1u);
    EXPECT_TRUE(r.fileSha256.has_value() && r.imageSha256.has_value());
    EXPECT_FALSE(r.host.empty());
    EXPECT_FALSE(r.user.empty());
}

}  // namespace
