// SPDX-License-Identifier: GPL-3.0-or-later
// The window programs as they start from a shell: --help and --version print and end before
// any window, on a machine with or without a display; without a display the programs say so,
// name the command line instead, and end with 69 (not Qt's abort); on Qt's offscreen platform
// the window still opens. The installed programs themselves run, in an environment of the
// case's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildConfig.h"
#include "tests/support/Program.h"

namespace {

using testing_support::CommandLine;
using testing_support::ProgramRun;
using testing_support::RunProgram;

constexpr int kNoDisplay = 69;  // EX_UNAVAILABLE

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The program with none of the variables that name a display or a platform, then `settings`.
ProgramRun RunWithout(const std::string& program, const std::vector<std::string>& settings,
                      const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/env",    "-u", "DISPLAY",         "-u",
                                        "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-u",
                                        "XDG_SESSION_TYPE"};
    command.insert(command.end(), settings.begin(), settings.end());
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command, {.timeout = std::chrono::seconds(60)});
}

struct StartCase {
    const char* name;
    const char* program;
    std::vector<std::string> settings;  // VARIABLE=value, after the display's are taken away
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> out;  // each is somewhere in standard output
    std::vector<std::string> err;  // and in standard error
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowProgramStart : public testing::TestWithParam<StartCase> {};

TEST_P(WindowProgramStart, ExitStatusAndWords) {
    const StartCase& c = GetParam();
    const ProgramRun run = RunWithout(c.program, c.settings, c.arguments);
    const std::string seen = "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err;
    ASSERT_TRUE(run.started) << c.program;
    ASSERT_TRUE(run.finished) << "killed or still running" << seen;
    EXPECT_EQ(run.exitCode, c.exitCode) << seen;
    for (const std::string& words : c.out) EXPECT_TRUE(Has(run.out, words)) << words << seen;
    for (const std::string& words : c.err) EXPECT_TRUE(Has(run.err, words)) << words << seen;
    // Information goes to stdout, the reason a window cannot open to stderr, never both.
    if (c.exitCode == 0) {
        EXPECT_FALSE(Has(run.err, "display")) << seen;
    } else {
        EXPECT_EQ(run.out, "") << seen;
    }
}

const std::string kVersionLine = std::string(" ") + build_config::kVersion + "\n";
constexpr const char* kLicence = "License GPL-3.0-or-later";
// A display number no X server here answers on.
constexpr const char* kDeadDisplay = "DISPLAY=:4711";

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowProgramStart,
    testing::Values(
        // Print and end: no window is opened, so none is needed.
        StartCase{"ToolHelp",
                  TQ_UPDATE_PROGRAM,
                  {},
                  {"--help"},
                  0,
                  {"Usage: travenquoridex-update", "--version", "travenquoridex-cli update FILE"},
                  {}},
        StartCase{"ToolVersion",
                  TQ_UPDATE_PROGRAM,
                  {},
                  {"--version"},
                  0,
                  {"travenquoridex-update" + kVersionLine, kLicence, build_config::kCopyright},
                  {}},
        StartCase{"ToolVersionAmongOtherArguments",
                  TQ_UPDATE_PROGRAM,
                  {},
                  {"x", "--version"},
                  0,
                  {"travenquoridex-update" + kVersionLine},
                  {}},
        StartCase{"DemoHelp",
                  TQ_DEMO_PROGRAM,
                  {},
                  {"--help"},
                  0,
                  {"Usage: travenquoridex-update-demo", "--autorun FILE", "--exit-when-done"},
                  {}},
        StartCase{"DemoVersion",
                  TQ_DEMO_PROGRAM,
                  {},
                  {"--version"},
                  0,
                  {"travenquoridex-update-demo" + kVersionLine, kLicence},
                  {}},
        // No display: the reason, and the command line to use instead. An argument the tool
        // does not know is ignored: it goes on to open its window.
        StartCase{"ToolWithoutDisplay",
                  TQ_UPDATE_PROGRAM,
                  {},
                  {},
                  kNoDisplay,
                  {},
                  {"travenquoridex-update: no display found", "travenquoridex-cli update FILE"}},
        StartCase{"ToolWithAnUnknownArgumentWithoutDisplay",
                  TQ_UPDATE_PROGRAM,
                  {},
                  {"--bogus"},
                  kNoDisplay,
                  {},
                  {"no display found"}},
        StartCase{"DemoWithoutDisplay",
                  TQ_DEMO_PROGRAM,
                  {},
                  {},
                  kNoDisplay,
                  {},
                  {"travenquoridex-update-demo: no display found", "travenquoridex-cli update ",
                   "UH1_sample.led --simulate"}},
        // A display named where no server answers: Qt finds out, and would abort.
        StartCase{"ToolWithAnUnreachableDisplay",
                  TQ_UPDATE_PROGRAM,
                  {kDeadDisplay},
                  {},
                  kNoDisplay,
                  {},
                  {"no display could be opened (DISPLAY=:4711)", "travenquoridex-cli update FILE"}},
        StartCase{"DemoWithAnUnreachableDisplay",
                  TQ_DEMO_PROGRAM,
                  {kDeadDisplay},
                  {},
                  kNoDisplay,
                  {},
                  {"no display could be opened", "--simulate"}},
        // The platform chosen by the user is used as before: the suites' offscreen one. The
        // demo opens its window, runs an update (of a file that is not there) and closes.
        StartCase{"DemoOffscreen",
                  TQ_DEMO_PROGRAM,
                  {"QT_QPA_PLATFORM=offscreen"},
                  {"--autorun", "/nonexistent/UH1_none.led", "--exit-when-done"},
                  0,
                  {},
                  {}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
