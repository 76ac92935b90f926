// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-cli.exe started as a program of its own, as a user starts it: UTF-8
// arguments (a file named in Chinese), its output, its exit status.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/win32/Win32Text.h"
#include "engine/UpdateOutcome.h"
#include "tests/core/CliProgramPath.h"
#include "tests/support/CaptureRoundTrip.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"

namespace {

using testing_support::Describe;
using testing_support::Has;
using testing_support::ProgramRun;
using testing_support::RunProgram;

std::string CliPath() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // Where the build puts the command line, from where it puts this program.
    return WideToUtf8((std::filesystem::path(self).parent_path() / TQ_CLI_RELATIVE_PATH)
                          .lexically_normal()
                          .wstring());
}

}  // namespace

std::string CliProgramPath() {
    return CliPath();
}

namespace {

class CliProgram : public testing::Test {
  protected:
    testing_support::TempDir m_dir;
};

TEST_F(CliProgram, UpdatesAFileNamedInChineseOnTheSimulatedDevice) {
    // Two records: length 4, data 01 02, checksum FFFD; length 5, data 10 20 30, checksum FFA0.
    const std::string name = "UH1_\xE5\x9B\xBA\xE4\xBB\xB6.led";  // UH1_固件.led
    const std::string file = m_dir.Write(name, "00 04 01 02 FD FF\r\n00 05 10 20 30 A0 FF\r\n");

    const ProgramRun run = RunProgram({CliPath(), "update", file, "--simulate"});
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, kExitOk) << Describe(run);
    const std::string shown = run.out + run.err;
    EXPECT_TRUE(Has(shown, "The Target updates successfully!")) << Describe(run);
    EXPECT_TRUE(Has(shown, name)) << "the log names the file as it is called: " << Describe(run);
}

TEST_F(CliProgram, AMissingFileEndsWithTheBadFileStatus) {
    const std::string file = m_dir.File("UH1_\xE7\xBC\xBA.led");  // UH1_缺.led
    const ProgramRun run = RunProgram({CliPath(), "update", file, "--simulate"});
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, kExitBadFile) << Describe(run);
    EXPECT_TRUE(Has(run.out, "Select the Update file First!")) << Describe(run);
    EXPECT_TRUE(Has(run.err, ": cannot be opened: there is no such file"))
        << "the reason, from the file's own examination, on stderr: " << Describe(run);
}

// A capture made through the restart and a resent record replays to the same log: what a
// Windows user attaches to a report is read back by the same program.
TEST_F(CliProgram, ACaptureReplaysToTheSameLog) {
    // Record 2 is refused once with a CRC error, so it is sent again.
    const std::string file =
        m_dir.Write("UH1_capture.led", "00 04 01 02 FD FF\r\n00 05 10 20 30 A0 FF\r\n");
    const std::string scenario = m_dir.Write("resend.scn", "restart 20\nstatus 32 record 2\n");
    const auto trip = testing_support::CaptureThenReplay(
        CliPath(), {"update", file}, {"--simulate=" + scenario}, m_dir.File("capture.jsonl"));
    ASSERT_TRUE(trip.captured.finished) << Describe(trip.captured);
    ASSERT_EQ(trip.captured.exitCode, kExitOk) << Describe(trip.captured);
    const auto lines = testing_support::LogLines(trip.captured.out);
    ASSERT_TRUE(testing_support::Contains(lines, "Error: The CRC of the download file is error!"))
        << trip.captured.out;
    EXPECT_TRUE(Has(trip.capture, "\"host_os\":\"windows\"")) << trip.capture;

    ASSERT_TRUE(trip.replayed.finished) << Describe(trip.replayed);
    EXPECT_EQ(trip.replayed.exitCode, kExitOk) << Describe(trip.replayed);
    EXPECT_EQ(testing_support::LogLines(trip.replayed.out), lines) << Describe(trip.replayed);
}

// The Windows zip puts the sample scenarios beside the program: --help names them there.
TEST_F(CliProgram, HelpNamesTheSamplesBesideTheProgram) {
    const std::filesystem::path folder = m_dir.Path();
    const std::filesystem::path program = folder / L"travenquoridex-cli.exe";
    std::filesystem::copy_file(Utf8ToWide(CliPath()), program);
    const std::filesystem::path samples = folder / L"samples" / L"scenarios";
    std::filesystem::create_directories(samples);
    const ProgramRun run = RunProgram({WideToUtf8(program.wstring()), "--help"});
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, kExitOk) << Describe(run);
    const std::string named =
        "samples: " + WideToUtf8((samples / L"").lexically_normal().wstring());
    // The console's text mode ends the line with "\r\n".
    EXPECT_TRUE(Has(run.out, named + "\r\n")) << named << " in:\n" << Describe(run);
}

}  // namespace
