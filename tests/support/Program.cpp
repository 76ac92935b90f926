// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Program.h"

namespace testing_support {

// Renders arguments and results as plain text; nothing is quoted, so {"a b"} and {"a", "b"} look
// the same.
std::string CommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

std::string Describe(const ProgramRun& run) {
    std::string text;
    if (!run.started) return "not started\n";
    // The exit code is shown only for a finished run, so its default of -1 is not taken for a
    // status.
    text = run.finished ? "exit status " + std::to_string(run.exitCode) + "\n"
                        : std::string("killed before it ended\n");
    return text + "--- standard output ---\n" + run.out + "--- standard error ---\n" + run.err;
}

}  // namespace testing_support
