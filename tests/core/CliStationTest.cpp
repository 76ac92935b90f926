// SPDX-License-Identifier: GPL-3.0-or-later
// Several devices on one machine, as a repair bench or a production line meets them: choosing
// one by its place or serial number, refusing to guess, and updating many at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/core/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"

namespace {

using cli_test::Cli;
using cli_test::CliFiles;
using cli_test::Lines;
using cli_test::OutputLines;
using cli_test::WithLog;
using testing_support::AsText;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::LogLines;
using testing_support::ProgramRun;

// Two units: the first rejects the update, the second takes it. Which one a run wrote is
// told by how it ended.
constexpr const char* kTwoUnits =
    "serial TQ-0001\n"
    "restart 0\n"
    "status 37 record 1 attempt 1-5\n"
    "device usb-sim-1-2:1.0\n"
    "serial TQ-0002\n"
    "restart 0\n";

// One way of choosing between the two units of kTwoUnits. The exit code tells what became of it:
// 71 is the first unit, which rejects, 0 the second, which accepts, 69 means that no device fits
// the choice, and 64 that the choice itself is refused.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> options;
    int exitCode;
};

class CliChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Both units are plugged in for each case, so an option that was ignored or matched the wrong unit
// would change the exit code. The dump is compared just for the accepting unit, as no other ending
// leaves a whole image behind.
TEST_P(CliChoice, TheChosenDeviceOrNone) {
    const ChoiceCase& c = GetParam();
    CliFiles files;
    // 300 bytes in records of 60 make five records. The first unit answers record 1 with an error
    // on attempts 1 to 5, so a run that reaches it ends at its first record.
    const auto image = PackRecords(Firmware(300), 60);
    const std::string file = files.Image(image);
    std::vector<std::string> args{"update",
                                  file,
                                  "--simulate=" + files.Write("s.scn", kTwoUnits),
                                  "--wait",
                                  "1",
                                  "--device-dump",
                                  files.dir.File("dump.bin")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    if (c.exitCode == 0) {
        // The dump holds the bytes the device took, not the hexadecimal text of the .led file, so
        // it is compared with the packed image.
        EXPECT_EQ(files.Read("dump.bin"), AsText(image));
    }
}

// Path and serial must fit the same device: the first unit's path with the second unit's serial
// finds nothing and ends in 69. Paths match in capitals too. A second --path is refused with 64
// here, while station takes several, as its UnknownPath case below shows.
INSTANTIATE_TEST_SUITE_P(
    Options, CliChoice,
    ::testing::Values(
        ChoiceCase{"SecondByPath", {"--path", "usb-sim-1-2:1.0"}, 0},
        ChoiceCase{"SecondByPathInCapitals", {"--path", "USB-SIM-1-2:1.0"}, 0},
        ChoiceCase{"SecondBySerial", {"--serial", "TQ-0002"}, 0},
        ChoiceCase{"FirstByPath", {"--path", "usb-sim-1-1:1.0"}, 71},
        ChoiceCase{"FirstBySerial", {"--serial", "TQ-0001"}, 71},
        ChoiceCase{
            "PathAndSerialOfOneDevice", {"--path", "usb-sim-1-2:1.0", "--serial", "TQ-0002"}, 0},
        ChoiceCase{
            "PathAndSerialOfTwoDevices", {"--path", "usb-sim-1-1:1.0", "--serial", "TQ-0002"}, 69},
        ChoiceCase{"NoSuchSerial", {"--serial", "TQ-9999"}, 69},
        ChoiceCase{"NoSuchPath", {"--path", "usb-sim-9-9:1.0"}, 69},
        ChoiceCase{"TwoPaths", {"--path", "usb-sim-1-1:1.0", "--path", "usb-sim-1-2:1.0"}, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name CliChoice with the fixture, because the parameterized suite is
// registered as Options/CliChoice. This one leaves both --path and --serial out, so the tool has
// to stop and name what could be chosen.
TEST(CliChoice, TwoDevicesAndNoChoiceWriteNothingAndNameBoth) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(300), 60));
    const ProgramRun run = Cli({"update", file, "--simulate=" + files.Write("s.scn", kTwoUnits),
                                "--device-dump", files.dir.File("dump.bin")});
    EXPECT_EQ(run.exitCode, 64) << WithLog(run);
    // Not one line of the procedure: the search's version query is a write too.
    EXPECT_TRUE(LogLines(run.out).empty()) << WithLog(run);
    EXPECT_TRUE(Has(run.err, "2 devices F7E1:7D1E match")) << run.err;
    EXPECT_TRUE(Has(run.err, "usb-sim-1-1:1.0 (serial TQ-0001)")) << run.err;
    EXPECT_TRUE(Has(run.err, "usb-sim-1-2:1.0 (serial TQ-0002)")) << run.err;
    EXPECT_TRUE(Has(run.err, "--path PATH or --serial TEXT")) << run.err;
    // The dump must not exist at all; an empty file would fail here too.
    EXPECT_FALSE(std::filesystem::exists(files.dir.File("dump.bin")));

    // The same refusal as a script sees it: the candidates come as data in the error object, so
    // that a caller can pick one without taking the sentence on standard error apart.
    const ProgramRun json =
        Cli({"update", file, "--simulate=" + files.Write("s.scn", kTwoUnits), "--json"});
    EXPECT_EQ(json.exitCode, 64);
    const nlohmann::json error = nlohmann::json::parse(OutputLines(json.out).front());
    EXPECT_EQ(error["type"], "error");
    // JSON arrays compare in order and objects by their whole content, so the candidates must come
    // in this order, each with a path and a serial and no further field.
    EXPECT_EQ(error["candidates"],
              nlohmann::json::parse(R"([{"path":"usb-sim-1-1:1.0","serial":"TQ-0001"},
                                        {"path":"usb-sim-1-2:1.0","serial":"TQ-0002"}])"));
}

TEST(CliList, MarksEveryMatchWithItsSerialAndTheChosenOne) {
    CliFiles files;
    // Lines of a scenario apply to the device opened last, so the added product name belongs to
    // the second unit. The `other` line adds a device with a different identity, which must be
    // listed without being a match.
    const std::string scenario = files.Write("s.scn", std::string(kTwoUnits) +
                                                          "product Bench unit B\n"
                                                          "other usb-1-9:1.0 046D C077\n");
    const ProgramRun all = Cli({"list", "--simulate=" + scenario});
    ASSERT_EQ(all.exitCode, 0) << WithLog(all);
    const Lines lines = OutputLines(all.out);
    // The size is asserted before the lines are indexed. Their order is not that of the scenario
    // text: the foreign device is written last there but listed between the two units.
    ASSERT_EQ(lines.size(), 3u) << all.out;
    EXPECT_TRUE(testing_support::StartsWith(lines[0], "* usb-sim-1-1:1.0")) << lines[0];
    EXPECT_TRUE(Has(lines[0], "serial TQ-0001")) << lines[0];
    EXPECT_TRUE(testing_support::StartsWith(lines[1], "  usb-1-9:1.0")) << lines[1];
    EXPECT_TRUE(testing_support::StartsWith(lines[2], "* usb-sim-1-2:1.0")) << lines[2];
    EXPECT_TRUE(Has(lines[2], "\"Bench unit B\"")) << lines[2];

    // A choice narrows the target without shortening the list: the first unit is still there, with
    // `target` false, though it carries the right identity.
    const ProgramRun chosen =
        Cli({"list", "--simulate=" + scenario, "--serial", "TQ-0002", "--json"});
    ASSERT_EQ(chosen.exitCode, 0) << WithLog(chosen);
    // Keyed by path, so that the checks below do not depend on the order of the lines.
    std::map<std::string, nlohmann::json> byPath;
    for (const std::string& line : OutputLines(chosen.out)) {
        const auto o = nlohmann::json::parse(line);
        byPath[o["path"]] = o;
    }
    EXPECT_EQ(byPath["usb-sim-1-1:1.0"]["target"], false);
    EXPECT_EQ(byPath["usb-sim-1-2:1.0"]["target"], true);
    EXPECT_EQ(byPath["usb-sim-1-2:1.0"]["serial"], "TQ-0002");
    EXPECT_EQ(byPath["usb-sim-1-2:1.0"]["product"], "Bench unit B");
    EXPECT_EQ(byPath["usb-sim-1-9:1.0"].is_null(), true);
}

// Four units at once: one takes the file, one rejects it, one is pulled out in the middle,
// one answers slowly.
constexpr const char* kBench =
    "serial TQ-0001\n"
    "latency 1\n"
    "device usb-sim-1-2:1.0\n"
    "serial TQ-0002\n"
    "latency 1\n"
    "status 37 record 3 attempt 1-5\n"
    "device usb-sim-1-3:1.0\n"
    "serial TQ-0003\n"
    "latency 1\n"
    "unplug-after-block 20\n"
    "device usb-sim-1-4:1.0\n"
    "serial TQ-0004\n"
    "latency 6\n";

// In the order of the summary's devices: index i is the unit with serial TQ-000(i+1), which the
// station test uses to pair paths, serials and verdicts.
const std::vector<std::string> kBenchPaths{"usb-sim-1-1:1.0", "usb-sim-1-2:1.0", "usb-sim-1-3:1.0",
                                           "usb-sim-1-4:1.0"};

// Each device's log texts, in the order the run printed them.
std::map<std::string, Lines> LogsByDevice(const std::string& out) {
    std::map<std::string, Lines> logs;
    for (const std::string& line : OutputLines(out)) {
        const auto o = nlohmann::json::parse(line);
        // The type is tested first: a const JSON object may be indexed only with keys it has, and
        // a summary line is not required to name a device.
        if (o["type"] == "log") logs[o["device"]].push_back(o["text"]);
    }
    return logs;
}

// The log texts without regard to the device. It serves runs of a single device, and runs where an
// empty result shows that no procedure began.
Lines LogTexts(const std::string& out) {
    Lines texts;
    for (const std::string& line : OutputLines(out)) {
        const auto o = nlohmann::json::parse(line);
        if (o["type"] == "log") texts.push_back(o["text"]);
    }
    return texts;
}

// Runs the bench once as a station, then three of its devices again one by one with `update`, and
// compares the logs. Parallel work may mix the lines of different devices, but must not change
// what any one of these three devices logs.
TEST(CliStation, FourDevicesEachWithItsOwnLogAndVerdict) {
    CliFiles files;
    // 3000 bytes in records of 60 make 50 records, long enough for the third unit to be pulled out
    // while its transfer runs.
    const std::string file = files.Image(PackRecords(Firmware(3000), 60));
    const std::string scenario = files.Write("bench.scn", kBench);
    const ProgramRun run = Cli({"station", file, "--simulate=" + scenario, "--all", "--json"});
    // The first device in path order that failed gives the status: the one that rejects.
    EXPECT_EQ(run.exitCode, 71) << WithLog(run);

    const Lines lines = OutputLines(run.out);
    ASSERT_FALSE(lines.empty()) << WithLog(run);
    // With four devices writing to one output, the device field is what lets a reader sort the
    // lines. The summary speaks for all of them and is exempt.
    for (const std::string& line : lines) {
        const auto o = nlohmann::json::parse(line);
        if (o["type"] != "summary") {
            EXPECT_TRUE(o.contains("device")) << line;
        }
    }
    const auto summary = nlohmann::json::parse(lines.back());
    ASSERT_EQ(summary["type"], "summary") << lines.back();
    ASSERT_EQ(summary["devices"].size(), 4u);
    // An exit of -1 stands for any failure: the loop then skips the outcome and just asks for a
    // status other than 0.
    const std::vector<std::pair<std::string, int>> verdicts{
        {"succeeded", 0}, {"rejected", 71}, {"", -1}, {"succeeded", 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& d = summary["devices"][i];
        EXPECT_EQ(d["device"], kBenchPaths[i]);
        EXPECT_EQ(d["serial"], "TQ-000" + std::to_string(i + 1));
        if (verdicts[i].second >= 0) {
            EXPECT_EQ(d["outcome"], verdicts[i].first) << d;
            EXPECT_EQ(d["exit"], verdicts[i].second) << d;
        } else {
            // Pulled out mid-transfer: a failure, reported, not followed.
            EXPECT_NE(d["exit"], 0) << d;
        }
    }
    // Record 3 is refused on attempts 1 to 5 and the fifth refusal ends the update. Of these five
    // sendings the first was no repeat, which leaves 4.
    EXPECT_EQ(summary["devices"][1]["resent"], 4);

    // Each device's log is exactly what an update of that device alone writes, in order.
    const auto logs = LogsByDevice(run.out);
    // Index 2, the unit that is pulled out, is left out of the comparison. The single runs use the
    // same scenario file with --path, so each device meets the same latency and errors as in the
    // station run.
    for (const std::size_t i : {0u, 1u, 3u}) {
        const ProgramRun alone =
            Cli({"update", file, "--simulate=" + scenario, "--path", kBenchPaths[i], "--json"});
        EXPECT_EQ(logs.at(kBenchPaths[i]), LogTexts(alone.out)) << kBenchPaths[i];
    }
}

// Each device has a latency, so with more than one at work their lines would have a chance to mix.
// The first unit needs no `device` line: what stands before the first one describes
// usb-sim-1-1:1.0.
TEST(CliStation, MaxParallelOneUpdatesTheDevicesOneAfterAnother) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(600), 60));
    const std::string scenario = files.Write(
        "s.scn",
        "latency 2\ndevice usb-sim-1-2:1.0\nlatency 2\ndevice usb-sim-1-3:1.0\nlatency 2\n");
    const ProgramRun run =
        Cli({"station", file, "--simulate=" + scenario, "--all", "--max-parallel", "1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << WithLog(run);
    std::vector<std::string> order;
    for (const std::string& line : OutputLines(run.out)) {
        const auto o = nlohmann::json::parse(line);
        if (o["type"] == "summary") continue;
        // Neighbouring lines of one device count once: A A B B C gives A B C, while mixed lines
        // such as A B A would give three entries for two devices and fail the comparison.
        if (order.empty() || order.back() != o["device"]) order.push_back(o["device"]);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"usb-sim-1-1:1.0", "usb-sim-1-2:1.0", "usb-sim-1-3:1.0"}));
}

// A station run that must end before its first write. `options` holds the choice of devices,
// `badFile` swaps the good update file for a broken one, and `says` is a part of the message on
// standard error.
struct StationRefusal {
    const char* name;
    std::vector<std::string> options;
    bool badFile;
    int exitCode;
    const char* says;
};

class CliStationRefuses : public ::testing::TestWithParam<StationRefusal> {};

TEST_P(CliStationRefuses, BeforeAnyDeviceIsWritten) {
    const StationRefusal& c = GetParam();
    CliFiles files;
    // The broken text starts a record whose length field says 4, but then holds something that is
    // no hexadecimal number.
    const std::string file = c.badFile ? files.Write("UH1_bad.led", "0004zz")
                                       : files.Image(PackRecords(Firmware(120), 60));
    std::vector<std::string> args{"station", file, "--simulate=" + files.Write("s.scn", kTwoUnits),
                                  "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    // A device's procedure would show itself by log lines, so an empty list means that it began
    // for neither unit.
    EXPECT_TRUE(LogTexts(run.out).empty()) << WithLog(run);
    EXPECT_TRUE(Has(run.err, c.says)) << run.err;
}

// UnknownPath pairs a device that is there with one that is not: the whole run is refused rather
// than updating the one it found. BadFile uses --all, so that the choice is in order and the file
// is the one thing left to complain about.
INSTANTIATE_TEST_SUITE_P(
    Choices, CliStationRefuses,
    ::testing::Values(
        StationRefusal{"TwoDevicesNoChoice", {}, false, 64, "station updates them all with --all"},
        StationRefusal{"UnknownPath",
                       {"--path", "usb-sim-1-1:1.0", "--path", "usb-sim-7-7:1.0"},
                       false,
                       69,
                       "no device F7E1:7D1E at usb-sim-7-7:1.0"},
        StationRefusal{"BadFile", {"--all"}, true, 65, "UH1_bad.led: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
