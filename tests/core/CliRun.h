// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running travenquoridex-cli as a program, with the files a run needs, for the suites that
// run it whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/core/CliProgramPath.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace cli_test {

using testing_support::ProgramRun;
using Lines = std::vector<std::string>;

inline ProgramRun Cli(std::vector<std::string> args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    args.insert(args.begin(), CliProgramPath());
    ProgramRun run = testing_support::RunProgram(args, {.timeout = timeout});
    EXPECT_TRUE(run.finished) << testing_support::CommandLine(args);
    return run;
}

inline std::string WithLog(const ProgramRun& run) {
    return "--- standard output ---\n" + run.out + "--- standard error ---\n" + run.err;
}

// The non-empty lines, as a script reading the output would take them.
inline Lines OutputLines(const std::string& out) {
    Lines lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        // Windows' standard output ends its lines with CR LF.
        const std::size_t cr = end > start && out[end - 1] == '\r' ? 1 : 0;
        if (end - cr > start) lines.push_back(out.substr(start, end - cr - start));
        start = end + 1;
    }
    return lines;
}

// Whether a line is one of the two that give an update file's fingerprints.
inline bool IsFingerprintLine(const std::string& line) {
    return line.rfind("file sha256 ", 0) == 0 || line.rfind("image sha256 ", 0) == 0;
}

// The lines without the fingerprint lines that close a good file's report, which go to
// `fingerprints` when given.
inline Lines WithoutFingerprints(Lines lines, Lines* fingerprints = nullptr) {
    while (!lines.empty() && IsFingerprintLine(lines.back())) {
        if (fingerprints) fingerprints->insert(fingerprints->begin(), lines.back());
        lines.pop_back();
    }
    return lines;
}

class CliFiles {
  public:
    std::string Write(const std::string& name, const std::string& bytes) {
        return dir.Write(name, bytes);
    }
    std::string Image(const std::vector<std::uint8_t>& image,
                      const std::string& name = "UH1_cli.led") {
        return Write(name, FormatUpdateText(image));
    }
    std::string Read(const std::string& name) { return dir.Read(name); }
    testing_support::TempDir dir;
};

}  // namespace cli_test
