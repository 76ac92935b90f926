// SPDX-License-Identifier: GPL-3.0-or-later
// A station that watches its ports, as a production line leaves it running: each unit updated
// once as it is plugged in, and the interrupt that ends the watch. POSIX: the cases interrupt
// the program as Ctrl-C at its terminal would.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/core/CliProgramPath.h"
#include "tests/core/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"

namespace {

using cli_test::CliFiles;
using cli_test::Lines;
using cli_test::OutputLines;
using cli_test::WithLog;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::ProgramRun;

// A watching station and the units that come and go on its ports.
class CliWatch : public ::testing::Test {
  protected:
    // Starts `station FILE --watch --json` on `scenario`.
    std::unique_ptr<testing_support::StartedProgram> Watch(const std::string& scenario,
                                                           std::size_t firmwareBytes = 600) {
        file = files.Image(PackRecords(Firmware(firmwareBytes), 60));
        auto program = std::make_unique<testing_support::StartedProgram>(
            std::vector<std::string>{CliProgramPath(), "station", file,
                                     "--simulate=" + files.Write("w.scn", scenario), "--watch",
                                     "--json"},
            testing_support::ProgramOptions{.timeout = std::chrono::seconds(90)});
        EXPECT_TRUE(program->Started());
        return program;
    }

    // Waits until the output holds `count` objects of `type`, for at most a minute.
    static bool WaitFor(const testing_support::StartedProgram& program, const std::string& type,
                        std::size_t count) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            std::size_t seen = 0;
            for (const std::string& line : OutputLines(program.OutputSoFar())) {
                const auto o = nlohmann::json::parse(line, nullptr, false);
                seen += !o.is_discarded() && o.value("type", "") == type;
            }
            if (seen >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static nlohmann::json Summary(const ProgramRun& run) {
        const Lines lines = OutputLines(run.out);
        return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back());
    }

    CliFiles files;
    std::string file;
};

TEST_F(CliWatch, EachUnitOnceAsItComesAndAReplugOfANewUnit) {
    auto program = Watch(
        // Port 1: a unit plugged in after the start, pulled out, and another in its place.
        "serial A-1\nlatency 1\nabsent\nplug 300\nunplug 2500\nplug 3000 serial A-2\n"
        // Port 2: there from the start; it ends with its completion status and restarts into
        // its new firmware: no new unit.
        "device usb-sim-1-2:1.0\nserial B-1\nlatency 1\ncomplete-after-record 3\n");
    ASSERT_TRUE(WaitFor(*program, "result", 3)) << program->OutputSoFar();
    // Time for a wrong fourth update to begin, were the restart taken for a new unit.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    program->Interrupt();
    const ProgramRun run = program->Wait();
    ASSERT_TRUE(run.finished) << WithLog(run);
    EXPECT_EQ(run.exitCode, 0) << WithLog(run);
    const nlohmann::json summary = Summary(run);
    ASSERT_EQ(summary.value("type", ""), "summary") << WithLog(run);
    std::vector<std::string> updates;
    for (const auto& d : summary["devices"]) {
        updates.push_back(d["device"].get<std::string>() + " " + d["serial"].get<std::string>() +
                          " " + d["outcome"].get<std::string>());
    }
    EXPECT_EQ(updates, (std::vector<std::string>{"usb-sim-1-1:1.0 A-1 succeeded",
                                                 "usb-sim-1-1:1.0 A-2 succeeded",
                                                 "usb-sim-1-2:1.0 B-1 completed"}))
        << WithLog(run);
}

struct InterruptCase {
    const char* name;
    int interrupts;
    int exitCode;
    const char* outcome;
};

class CliWatchInterrupted : public CliWatch, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CliWatchInterrupted, TheUpdateUnderWayEndsOrIsReportedCut) {
    const InterruptCase& c = GetParam();
    auto program = Watch("latency 15\n", 3000);
    ASSERT_TRUE(WaitFor(*program, "progress", 2)) << program->OutputSoFar();
    for (int i = 0; i < c.interrupts; ++i) {
        program->Interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const ProgramRun run = program->Wait();
    ASSERT_TRUE(run.finished) << WithLog(run);
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    EXPECT_TRUE(Has(run.err, "stopping: waiting for 1 update(s) under way to end")) << run.err;
    const nlohmann::json summary = Summary(run);
    ASSERT_EQ(summary.value("type", ""), "summary") << WithLog(run);
    ASSERT_EQ(summary["devices"].size(), 1u) << WithLog(run);
    EXPECT_EQ(summary["devices"][0]["outcome"], c.outcome) << WithLog(run);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, CliWatchInterrupted,
                         ::testing::Values(InterruptCase{"Once", 1, 0, "succeeded"},
                                           InterruptCase{"Twice", 2, 130, "cut"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliWatch, DevicesWhoseTurnNeverCameAreReportedNotStarted) {
    file = files.Image(PackRecords(Firmware(3000), 60));
    testing_support::StartedProgram program(
        {CliProgramPath(), "station", file,
         "--simulate=" + files.Write("three.scn",
                                     "latency 15\ndevice usb-sim-1-2:1.0\nlatency 15\n"
                                     "device usb-sim-1-3:1.0\nlatency 15\n"),
         "--all", "--max-parallel", "1", "--json"},
        {.timeout = std::chrono::seconds(90)});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitFor(program, "progress", 2)) << program.OutputSoFar();
    program.Interrupt();
    const ProgramRun run = program.Wait();
    ASSERT_TRUE(run.finished) << WithLog(run);
    // The first in path order that did not succeed gives the status: one never started.
    EXPECT_EQ(run.exitCode, 130) << WithLog(run);
    const nlohmann::json summary = Summary(run);
    std::vector<std::string> verdicts;
    for (const auto& d : summary["devices"]) {
        verdicts.push_back(d["device"].get<std::string>() + " " + d["outcome"].get<std::string>());
    }
    EXPECT_EQ(verdicts,
              (std::vector<std::string>{"usb-sim-1-1:1.0 succeeded", "usb-sim-1-2:1.0 not-started",
                                        "usb-sim-1-3:1.0 not-started"}))
        << WithLog(run);
}

}  // namespace
