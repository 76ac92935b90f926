// SPDX-License-Identifier: GPL-3.0-or-later
// What the command line reads, whatever a path names: a folder where a file should be is told
// as such with the command's status, and a path is a path on every system, also one that
// begins with '/'. Runs on Linux and under Wine.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/core/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"

namespace {

using cli_test::Cli;
using cli_test::CliFiles;
using cli_test::OutputLines;
using cli_test::WithLog;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::ProgramRun;

struct FolderCase {
    const char* name;
    // "{folder}" stands for a folder, "{file}" for a good update file.
    std::vector<std::string> args;
    int exitCode;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class CliFolderInput : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CliFolderInput, SaysItIsAFolderAndFailsWithTheCommandsStatus) {
    const FolderCase& c = GetParam();
    CliFiles files;
    const std::string folder = files.dir.File("inputs");
    std::filesystem::create_directory(folder);
    const std::string file = files.Image(PackRecords(Firmware(120), 60));
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"{folder}", folder}, {"{file}", file}}) {
            if (const std::size_t at = arg.find(mark); at != std::string::npos)
                arg.replace(at, mark.size(), value);
        }
        args.push_back(arg);
    }
    const ProgramRun run = Cli(args);
    ASSERT_TRUE(run.finished) << WithLog(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    const cli_test::Lines err = OutputLines(run.err);
    ASSERT_EQ(err.size(), 1u) << WithLog(run);
    EXPECT_TRUE(Has(err[0], folder)) << err[0];
    EXPECT_TRUE(Has(err[0], "it is a folder")) << err[0];
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliFolderInput,
    ::testing::Values(
        FolderCase{"UpdateScenario", {"update", "{file}", "--simulate={folder}"}, 64},
        FolderCase{"UpdateReplay", {"update", "{file}", "--simulate=replay:{folder}"}, 64},
        FolderCase{"ListScenario", {"list", "--simulate={folder}"}, 64},
        FolderCase{"PackInput", {"pack", "{folder}", "-o", "{folder}/UH1_x.led"}, 65}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows programs often take "/name" for an option; this one takes it for the file it names,
// as it does on Linux, where it is an absolute path.
TEST(CliPathOperand, APathBeginningWithASlashIsTheFile) {
    const std::string missing = "/no-such-folder-of-the-tool/UH1_w.led";
    const ProgramRun check = Cli({"check", missing});
    EXPECT_EQ(check.exitCode, 65) << WithLog(check);
    EXPECT_EQ(testing_support::LogLines(check.err),
              std::vector<std::string>{"travenquoridex-cli: " + missing +
                                       ": cannot be opened: there is no such file"});
#ifndef _WIN32
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(120), 60));
    ASSERT_EQ(file.front(), '/');
    const ProgramRun good = Cli({"check", file, "--quiet"});
    EXPECT_EQ(good.exitCode, 0) << WithLog(good);
#endif
}

}  // namespace
