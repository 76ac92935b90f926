// SPDX-License-Identifier: GPL-3.0-or-later
// Captures of the link by travenquoridex-cli, and their replay on the simulated device: a
// whole update through the restart and a resent record replays to the same log; an update
// that sends something else stops at the report that differs; a broken or foreign capture is
// refused with its reason.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/ReplayOutcome.h"
#include "engine/UpdateOutcome.h"
#include "engine/UpdatePacker.h"
#include "history/HistoryFile.h"
#include "tests/core/CliRun.h"
#include "tests/support/CaptureRoundTrip.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"

namespace {

using cli_test::Cli;
using cli_test::CliFiles;
using cli_test::OutputLines;
using cli_test::WithLog;
using nlohmann::json;
using testing_support::CaptureThenReplay;
using testing_support::Contains;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::LogLines;
using testing_support::ProgramRun;

// Starts in the normal mode, so the update goes through the restart; record 2 is refused with
// a CRC error once, so it is sent again.
constexpr const char* kRestartAndResend = "clock virtual\nrestart 20\nstatus 32 record 2\n";

std::vector<json> Events(const std::string& capture) {
    std::vector<json> events;
    for (const std::string& line : OutputLines(capture)) events.push_back(json::parse(line));
    return events;
}

std::vector<std::string> OutputData(const std::string& capture) {
    std::vector<std::string> data;
    for (const json& e : Events(capture)) {
        if (e.value("event", "") == "out") data.push_back(e["data"]);
    }
    return data;
}

TEST(CliCapture, WholeUpdateReplaysToTheSameLog) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(600), 60));
    const std::string scenario = files.Write("s.scn", kRestartAndResend);
    const auto trip = CaptureThenReplay(CliProgramPath(), {"update", file, "--wait", "5"},
                                        {"--simulate=" + scenario}, files.dir.File("c.jsonl"));
    ASSERT_EQ(trip.captured.exitCode, kExitOk) << WithLog(trip.captured);
    const auto lines = LogLines(trip.captured.out);
    ASSERT_TRUE(Contains(lines, "Wait for the Update Device to restart...")) << trip.captured.out;
    ASSERT_TRUE(Contains(lines, "Error: The CRC of the download file is error!"))
        << trip.captured.out;

    EXPECT_EQ(trip.replayed.exitCode, kExitOk) << WithLog(trip.replayed);
    EXPECT_EQ(LogLines(trip.replayed.out), lines) << WithLog(trip.replayed);
}

// What a user attaches to a report reads as documented: the header first, then events in the
// order of their times, output reports numbered from 1 and answered by input reports, the
// restart as a removal and an arrival of the device's path.
TEST(CliCapture, FileHoldsTheHeaderAndEveryEventInTimeOrder) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(300), 60));
    const std::string scenario =
        files.Write("s.scn", std::string(kRestartAndResend) + "path usb-bench-3:1.0\n");
    const std::string capture = files.dir.File("c.jsonl");
    const ProgramRun run =
        Cli({"update", file, "--simulate=" + scenario, "--vid", "f7e1", "--capture", capture});
    ASSERT_EQ(run.exitCode, kExitOk) << WithLog(run);
    const std::vector<json> events = Events(files.Read("c.jsonl"));
    ASSERT_GE(events.size(), 2u);
    const json& header = events.front();
    EXPECT_EQ(header["format"], "travenquoridex-capture");
    EXPECT_EQ(header["version"], 1);
    EXPECT_TRUE(header["tool"].get<std::string>().starts_with("travenquoridex-cli ")) << header;
    EXPECT_EQ(header["host_os"], "linux");
    EXPECT_EQ(header["search"]["vid"], "F7E1");
    EXPECT_EQ(header["start"].get<std::string>().size(), 20u) << header;

    std::int64_t last = 0;
    std::uint32_t outputs = 0;
    std::size_t inputs = 0;
    std::vector<std::string> hotplug;
    for (std::size_t i = 1; i < events.size(); ++i) {
        const json& e = events[i];
        EXPECT_GE(e["t"].get<std::int64_t>(), last) << e;
        last = e["t"];
        const std::string kind = e["event"];
        if (kind == "out") {
            EXPECT_EQ(e["n"], ++outputs) << e;
            EXPECT_EQ(e["data"].get<std::string>().size(), 130u) << e;
            EXPECT_EQ(e["path"], "usb-bench-3:1.0");
        }
        if (kind == "in") ++inputs;
        if (kind == "arrival" || kind == "removal") {
            hotplug.push_back(kind + " " + e["path"].get<std::string>());
        }
    }
    EXPECT_GT(outputs, 0u);
    EXPECT_EQ(inputs, outputs) << "every report of this device is answered once";
    EXPECT_EQ(hotplug,
              (std::vector<std::string>{"removal usb-bench-3:1.0", "arrival usb-bench-3:1.0"}));
}

// The replay of one file's update, with another file: it stops at the first report that is
// not the captured one, as the two files' own captures show it, and says so.
TEST(CliCapture, ReplayOfAnotherFileStopsAtTheReportThatDiffers) {
    CliFiles files;
    const std::vector<std::uint8_t> firmware = Firmware(600);
    std::vector<std::uint8_t> edited = firmware;
    edited[300] ^= 0x01;  // in record 6, well after the restart
    const std::string captured = files.Image(PackRecords(firmware, 60), "UH1_a.led");
    const std::string changed = files.Image(PackRecords(edited, 60), "UH1_b.led");
    const std::string scenario = files.Write("s.scn", kRestartAndResend);
    const auto trip = CaptureThenReplay(CliProgramPath(), {"update", changed, "--wait", "5"},
                                        {"--simulate=" + scenario}, files.dir.File("b.jsonl"));
    ASSERT_EQ(trip.captured.exitCode, kExitOk) << WithLog(trip.captured);
    const ProgramRun first =
        Cli({"update", captured, "--simulate=" + scenario, "--capture", files.dir.File("a.jsonl")});
    ASSERT_EQ(first.exitCode, kExitOk) << WithLog(first);

    const std::vector<std::string> a = OutputData(files.Read("a.jsonl"));
    const std::vector<std::string> b = OutputData(trip.capture);
    std::size_t differs = 0;
    while (differs < a.size() && differs < b.size() && a[differs] == b[differs]) ++differs;
    ASSERT_LT(differs, a.size());

    const std::string history = files.dir.File("history.jsonl");
    const ProgramRun replay =
        Cli({"update", changed, "--simulate=replay:" + files.dir.File("a.jsonl"), "--history",
             history});
    EXPECT_EQ(replay.exitCode, kExitReplayStopped) << WithLog(replay);
    // The history tells the run's end as the command line does, not as the link looked.
    const HistoryContents contents = ReadHistory(history);
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].outcome, kReplayStoppedOutcome);
    EXPECT_EQ(contents.records[0].exit, kExitReplayStopped);
    EXPECT_TRUE(Has(replay.err, "Replay: output report " + std::to_string(differs + 1) +
                                    " differs from the capture (byte "))
        << "report " << differs + 1 << " is the first that differs\n"
        << WithLog(replay);
    EXPECT_FALSE(Contains(LogLines(replay.out), "The Target updates successfully!"));
}

// A capture that ends early (the tool that made it was killed) replays up to its end, and the
// replay says that the next report is not in it.
TEST(CliCapture, ReplayOfACaptureCutShortStopsWhereItEnds) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(600), 60));
    const std::string scenario = files.Write("s.scn", kRestartAndResend);
    const ProgramRun run =
        Cli({"update", file, "--simulate=" + scenario, "--capture", files.dir.File("whole.jsonl")});
    ASSERT_EQ(run.exitCode, kExitOk) << WithLog(run);
    const std::vector<std::string> lines = OutputLines(files.Read("whole.jsonl"));
    const std::size_t kept = OutputData(files.Read("whole.jsonl")).size() / 2;
    std::string cut;
    for (const std::string& line : lines) {
        const json e = json::parse(line);
        if (e.value("event", "") == "out" && e["n"] == kept + 1) break;
        cut += line + "\n";
    }
    const ProgramRun replay =
        Cli({"update", file, "--simulate=replay:" + files.Write("cut.jsonl", cut)});
    EXPECT_EQ(replay.exitCode, kExitReplayStopped) << WithLog(replay);
    EXPECT_TRUE(Has(replay.err, "Replay: output report " + std::to_string(kept + 1) +
                                    " is not in the capture, which ends after report " +
                                    std::to_string(kept)))
        << WithLog(replay);
}

struct BrokenCapture {
    const char* name;
    std::string text;  // what the file holds; none is written when it is "-"
    std::string reason;
};

void PrintTo(const BrokenCapture& c, std::ostream* os) {
    *os << c.name;
}

const std::string kHeader =
    R"({"format":"travenquoridex-capture","version":1,"tool":"travenquoridex-cli 1.0.0",)"
    R"("host_os":"linux","start":"2026-12-17T14:03:27Z",)"
    R"("search":{"vid":"F7E1","pid":"7D1E","path":"","serial":""}})"
    "\n";

class CliBrokenCapture : public testing::TestWithParam<BrokenCapture> {};

// Refused before anything runs: one line that names the file, the line and what is wrong.
TEST_P(CliBrokenCapture, IsRefusedWithItsReason) {
    const BrokenCapture& c = GetParam();
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(120), 60));
    const std::string capture =
        c.text == "-" ? files.dir.File("none.jsonl") : files.Write("c.jsonl", c.text);
    const ProgramRun run = Cli({"update", file, "--simulate=replay:" + capture});
    EXPECT_EQ(run.exitCode, kExitUsage) << WithLog(run);
    EXPECT_TRUE(Has(run.err, c.reason)) << WithLog(run);
    EXPECT_TRUE(Has(run.err, capture)) << WithLog(run);
    EXPECT_EQ(run.out, "") << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliBrokenCapture,
    testing::Values(
        BrokenCapture{"Missing", "-", "cannot read the capture"},
        BrokenCapture{"Empty", "", "the capture is empty"},
        BrokenCapture{"AScenarioFile", "update-mode\nstatus 32 record 2\n",
                      "line 1: not a capture of this tool"},
        BrokenCapture{"AnotherFormat", R"({"format":"pcapng","version":1})",
                      "line 1: not a capture of this tool"},
        BrokenCapture{"ALaterVersion", R"({"format":"travenquoridex-capture","version":2})",
                      "line 1: format version 2, this tool reads version 1"},
        BrokenCapture{"CutShort", kHeader + R"({"t":5,"event":"out","n":1,"pa)",
                      "line 2: not a JSON object"},
        BrokenCapture{"NotHexadecimal",
                      kHeader + R"({"t":5,"event":"out","n":1,"path":"p","data":"0g"})",
                      "line 2: \"data\" is not hexadecimal"},
        BrokenCapture{
            "TooLongAReport",
            kHeader + R"({"t":5,"event":"in","path":"p","data":")" + std::string(132, 'a') + "\"}",
            "line 2: \"data\" is not a report of 1 to 65 bytes"},
        BrokenCapture{"UnknownEvent", kHeader + "\n" + R"({"t":5,"event":"sneeze"})",
                      "line 3: unknown event \"sneeze\""},
        BrokenCapture{"NoTime", kHeader + R"({"event":"arrival","path":"p"})", "line 2: no \"t\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
