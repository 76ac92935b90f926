// SPDX-License-Identifier: GPL-3.0-or-later
// A station that watches its ports, as a production line leaves it running: each unit updated
// once as it is plugged in, and the interrupt that ends the watch. POSIX: the cases interrupt
// the program as Ctrl-C at its terminal would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

    // Waits until `seen` holds of the output's objects so far, for at most a minute.
    static bool WaitUntil(const testing_support::StartedProgram& program,
                          const std::function<bool(const std::vector<nlohmann::json>&)>& seen) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (seen(Objects(program.OutputSoFar()))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits until the output holds `count` objects of `type`, for at most a minute.
    static bool WaitFor(const testing_support::StartedProgram& program, const std::string& type,
                        std::size_t count) {
        return WaitUntil(program, [&](const std::vector<nlohmann::json>& objects) {
            return static_cast<std::size_t>(
                       std::count_if(objects.begin(), objects.end(), [&](const nlohmann::json& o) {
                           return o.value("type", "") == type;
                       })) >= count;
        });
    }

    // The whole JSON objects of the output so far: the last line may still be on its way.
    static std::vector<nlohmann::json> Objects(const std::string& out) {
        std::vector<nlohmann::json> objects;
        for (const std::string& line : OutputLines(out)) {
            auto o = nlohmann::json::parse(line, nullptr, false);
            if (!o.is_discarded() && o.is_object()) objects.push_back(std::move(o));
        }
        return objects;
    }

    // "PATH SERIAL OUTCOME" of every update in the summary, in its order.
    static std::vector<std::string> Updates(const nlohmann::json& summary) {
        std::vector<std::string> updates;
        for (const auto& d : summary["devices"]) {
            updates.push_back(d["device"].get<std::string>() + " " +
                              d["serial"].get<std::string>() + " " +
                              d["outcome"].get<std::string>());
        }
        return updates;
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
        // its new firmware a second later, once the station has seen its update end: no new
        // unit.
        "device usb-sim-1-2:1.0\nserial B-1\nlatency 1\ncomplete-after-record 3\n"
        "restart-delay 1000\n");
    // Port 2's unit back from the restart that followed its update's end, and what the station
    // made of it: a wrong fourth update would say "update": true here.
    nlohmann::json back;
    const bool restarted = WaitUntil(*program, [&](const std::vector<nlohmann::json>& objects) {
        bool ended = false;
        bool removed = false;
        for (const nlohmann::json& o : objects) {
            if (o.value("device", "") != "usb-sim-1-2:1.0") continue;
            const std::string type = o.value("type", "");
            ended = ended || type == "result";
            removed = removed || (ended && type == "removal");
            if (removed && type == "arrival") {
                back = o;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(restarted) << program->OutputSoFar();
    EXPECT_EQ(back["update"], false) << back;
    ASSERT_TRUE(WaitFor(*program, "result", 3)) << program->OutputSoFar();
    program->Interrupt();
    const ProgramRun run = program->Wait();
    ASSERT_TRUE(run.finished) << WithLog(run);
    EXPECT_EQ(run.exitCode, 0) << WithLog(run);
    const nlohmann::json summary = Summary(run);
    ASSERT_EQ(summary.value("type", ""), "summary") << WithLog(run);
    EXPECT_EQ(Updates(summary), (std::vector<std::string>{"usb-sim-1-1:1.0 A-1 succeeded",
                                                          "usb-sim-1-1:1.0 A-2 succeeded",
                                                          "usb-sim-1-2:1.0 B-1 completed"}))
        << WithLog(run);
}

// A unit pulled out in the middle of its transfer: its update fails, and the unit plugged in
// on that port next is a new one, updated as it comes.
TEST_F(CliWatch, AUnitPulledMidTransferIsReplacedAndTheReplacementUpdated) {
    auto program = Watch("latency 5\nunplug 1500\nplug 8000 serial P-0002\n", 30000);
    ASSERT_TRUE(WaitFor(*program, "result", 2)) << program->OutputSoFar();
    program->Interrupt();
    const ProgramRun run = program->Wait();
    ASSERT_TRUE(run.finished) << WithLog(run);
    const nlohmann::json summary = Summary(run);
    ASSERT_EQ(summary.value("type", ""), "summary") << WithLog(run);
    const std::vector<std::string> updates = Updates(summary);
    ASSERT_EQ(updates.size(), 2u) << WithLog(run);
    EXPECT_NE(updates[0], "usb-sim-1-1:1.0  succeeded") << WithLog(run);
    EXPECT_EQ(updates[1], "usb-sim-1-1:1.0 P-0002 succeeded") << WithLog(run);
    // The pulled unit's failure gives the status.
    EXPECT_EQ(run.exitCode, summary["devices"][0]["exit"]) << WithLog(run);
    EXPECT_NE(run.exitCode, 0) << WithLog(run);
}

struct InterruptCase {
    const char* name;
    const char* scenario;
    std::size_t resultsFirst;  // updates that end before the interrupts
    int interrupts;
    int exitCode;
    std::vector<std::string> outcomes;  // in path order
};

void PrintTo(const InterruptCase& c, std::ostream* os) {
    *os << c.name;
}

class CliWatchInterrupted : public CliWatch, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CliWatchInterrupted, TheUpdateUnderWayEndsOrIsReportedCut) {
    const InterruptCase& c = GetParam();
    auto program = Watch(c.scenario, 6000);
    ASSERT_TRUE(WaitFor(*program, "result", c.resultsFirst)) << program->OutputSoFar();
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
    std::vector<std::string> outcomes;
    for (const auto& d : summary["devices"]) {
        outcomes.push_back(d["outcome"]);
        // A cut update ran from its start until the cut, at least past its first progress.
        EXPECT_GT(d["seconds"].get<double>(), 0.0) << d;
    }
    EXPECT_EQ(outcomes, c.outcomes) << WithLog(run);
}

// The first unit rejects the file at once; the second is still being written.
constexpr const char* kRejectsThenSlow =
    "status 37 record 1 attempt 1-5\ndevice usb-sim-1-2:1.0\nlatency 15\n";

INSTANTIATE_TEST_SUITE_P(
    Interrupts, CliWatchInterrupted,
    ::testing::Values(InterruptCase{"Once", "latency 15\n", 0, 1, 0, {"succeeded"}},
                      InterruptCase{"Twice", "latency 15\n", 0, 2, 130, {"cut"}},
                      // Stopped by the user: 130, whatever failed before.
                      InterruptCase{
                          "TwiceAfterAFailure", kRejectsThenSlow, 1, 2, 130, {"rejected", "cut"}}),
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
