// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of travenquoridex-cli, as a script on a production line would make them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "cli/Commands.h"
#include "cli/OptionTable.h"
#include "cli/Options.h"
#include "cli/ReplayOutcome.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"
#include "engine/UpdatePacker.h"
#include "history/HistoryRecord.h"
#include "tests/core/CliRun.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"

namespace {

using testing_support::AsText;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::LinesAfterLast;
using testing_support::LogLines;
using testing_support::ProgramRun;
using testing_support::StartsWith;
using Lines = std::vector<std::string>;
using cli_test::Cli;
using cli_test::CliFiles;
using cli_test::OutputLines;
using cli_test::WithLog;
using cli_test::WithoutFingerprints;

// One update run against a simulated device. `scenario` describes the device's behaviour,
// `linesAfterOpen` is the complete log after the line naming the file, and `deviceHoldsFile` tells
// whether the device must end up with the whole image or may hold a first part of it.
struct RunCase {
    const char* name;
    const char* scenario;
    bool oversized;  // the file holds one byte value more than the image
    Lines linesAfterOpen;
    int exitCode;
    bool deviceHoldsFile;
};

// GoogleTest finds this overload through the parameter's type and prints the case's name in place
// of the raw bytes of the struct. The same goes for the other PrintTo functions here.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdate : public ::testing::TestWithParam<RunCase> {};

// Checks one run from three sides: the exit status for scripts, the log for people, and the bytes
// the device took. A change that keeps the status but reorders the log, or reports success without
// a full transfer, fails here.
TEST_P(CliUpdate, LogExitStatusAndDeviceBytes) {
    const RunCase& c = GetParam();
    CliFiles files;
    const auto image = PackRecords(Firmware(600), 60);
    std::string file = files.Image(image);
    if (c.oversized) {
        std::string text;
        // The loop includes the capacity itself and so writes one value more than fits: for 131072
        // it gives 131073 times "00".
        for (std::uint32_t i = 0; i <= kUpdateImageCapacity; ++i) text += "00";
        file = files.Write("UH1_big.led", text);
    }
    // With the virtual clock the waits of the procedure take no such time in the test, which
    // matters for the cases that run into a limit. The case's own lines follow the two common
    // ones.
    const std::string scenario =
        files.Write("s.scn", std::string("clock virtual\nrestart 0\n") + c.scenario);
    const ProgramRun run = Cli({"update", file, "--simulate=" + scenario, "--wait", "1",
                                "--device-dump", files.dir.File("dump.bin")});
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    Lines fingerprints;
    // The fingerprint lines are taken off the end first, because the expected lists leave them
    // out; they are counted separately below.
    const Lines lines = WithoutFingerprints(LogLines(run.out), &fingerprints);
    // The comparison starts after this line, since the line itself holds the path of a temporary
    // folder, which differs from run to run.
    const auto open = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return StartsWith(l, "Open Update File: ");
    });
    // Has to stop the test: with no such line, `open + 1` would step past the end of the list.
    ASSERT_NE(open, lines.end()) << WithLog(run);
    EXPECT_EQ(Lines(open + 1, lines.end()), c.linesAfterOpen) << WithLog(run);
    // Whatever became of the run, a file that could go to the device is named by its prints.
    EXPECT_EQ(fingerprints.size(), c.oversized ? 0u : 2u) << WithLog(run);
    const std::string dump = files.Read("dump.bin");
    // Success alone does not imply a full device: CompletesEarly exits with 0 after record 4 of
    // the 10 that 600 bytes make, so the case says it separately.
    if (c.deviceHoldsFile) {
        EXPECT_EQ(dump, AsText(image));
    } else {
        // Whatever the device took is a whole number of the file's own records, in order.
        EXPECT_TRUE(StartsWith(AsText(image), dump)) << dump.size() << " bytes";
    }
}

// Log lines shared by several cases. They are compared as whole lines, so a changed word or full
// stop in the program's text has to be changed here as well.
const std::string kFound = "Found the TRAVENQUORIDEX Device.";
const std::string kOpen = "The Update Device is Open successfully!";
const std::string kDone = "The Target updates successfully!";
const std::string kRestart = "Wait for the Update Device to restart...";

// RestartAndResume finds the device twice, before and after its restart. In RecoversFromFaults
// just the refused record leaves a line; the three silences and the short reply are overcome
// without one. RejectionLimit has five refusals: four are logged as damage and the fifth ends in
// "Error in updating!". SilenceLimit needs 20 unanswered attempts. EndlessRestarts logs nine pairs
// of finding and restarting before it gives up with 72.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, CliUpdate,
    ::testing::Values(
        RunCase{"RestartAndResume",
                "",
                false,
                {kFound, kRestart, kFound, kOpen, "Downloading...", kDone},
                0,
                true},
        RunCase{
            "RecoversFromFaults",
            "update-mode\nstatus 32 record 2\nsilence record 3 attempt 1-3\nshort 30 record 4\n",
            false,
            {kFound, kOpen, "Downloading...", "Error: The CRC of the download file is error!",
             kDone},
            0,
            true},
        RunCase{"RejectionLimit",
                "update-mode\nstatus 33 record 2 attempt 1-5\n",
                false,
                {kFound, kOpen, "Downloading...", "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!", "Error in updating!"},
                71,
                false},
        RunCase{"SilenceLimit",
                "update-mode\nsilence record 1 attempt 1-20\n",
                false,
                {kFound, kOpen, "Downloading...", "Error: The update device doesn't respond!"},
                70,
                false},
        RunCase{"NeverComesBack", "never-back\n", false, {kFound, kRestart}, 72, false},
        RunCase{"EndlessRestarts",
                "reset-always\n",
                false,
                {kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound,
                 kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart},
                72,
                false},
        RunCase{"SilentDevice",
                "silent\n",
                false,
                {"Error: The update device has no response!"},
                70,
                false},
        RunCase{"OversizedFile",
                "update-mode\n",
                true,
                {"Error: The download file is too large!"},
                65,
                false},
        RunCase{"CompletesEarly",
                "update-mode\ncomplete-after-record 4\n",
                false,
                {kFound, kOpen, "Downloading...", "Update successfully!",
                 "The device is restarting, please wait!"},
                0,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates the exit codes a script has to tell apart before any transfer: 69 for no device, 65
// for a file that cannot be used, 64 for a wrong command line or scenario.
TEST(CliUpdateExits, NoDeviceAndBadFileAndBadScenario) {
    CliFiles files;
    const std::string good = files.Image(PackRecords(Firmware(120), 60));
    // The length 3 covers the data byte 01 and two check bytes, so the record is complete, but its
    // check does not hold.
    const std::string bad = files.Write("UH1_bad.led", "00 03 01 00 00");
    const std::string absent = files.Write("absent.scn", "absent\nclock virtual\n");
    // The wrong word stands on the second line, which the message must name.
    const std::string broken = files.Write("broken.scn", "update-mode\nstatus lots record 1\n");
    const std::string virt = files.Write("v.scn", "clock virtual\nupdate-mode\n");
    // With --wait 0 the tool looks once and ends; the next run waits a second and has to say so.
    EXPECT_EQ(Cli({"update", good, "--simulate=" + absent, "--wait", "0"}).exitCode, 69);
    const ProgramRun noDevice = Cli({"update", good, "--simulate=" + absent, "--wait", "1"});
    EXPECT_EQ(noDevice.exitCode, 69);
    EXPECT_TRUE(Has(noDevice.err, "appeared within 1 s")) << WithLog(noDevice);
    // Nothing was written: no fingerprints that a reader of the log could take for a write's.
    EXPECT_FALSE(Has(noDevice.out, "sha256")) << WithLog(noDevice);
    // The wait is told as it starts, so that it does not pass for a hang.
    EXPECT_TRUE(StartsWith(
        noDevice.err, "travenquoridex-cli: waiting up to 1 s for device F7E1:7D1E to appear\n"))
        << WithLog(noDevice);
    // The file is judged before the devices: a missing one is told as such also when several
    // devices would leave the choice open.
    const std::string two = files.Write("two.scn", "device usb-sim-1-2:1.0\n");
    // The path is built but nothing is written there. The simulated machine has two devices, so a
    // tool that looked at the devices first would ask for a choice and end with 64.
    const ProgramRun missing = Cli({"update", files.dir.File("UH1_none.led"), "--simulate=" + two});
    EXPECT_EQ(missing.exitCode, 65) << WithLog(missing);
    EXPECT_TRUE(Has(missing.err, "UH1_none.led: cannot be opened: there is no such file"))
        << WithLog(missing);
    // The request to choose a device names --path, so its absence shows that the choice was not
    // brought up.
    EXPECT_FALSE(Has(missing.err, "--path")) << WithLog(missing);
    const ProgramRun badFile = Cli({"update", bad, "--simulate=" + virt});
    EXPECT_EQ(badFile.exitCode, 65);
    EXPECT_TRUE(Has(badFile.out, "Error: The download file is error!")) << WithLog(badFile);
    const ProgramRun badScenario = Cli({"update", good, "--simulate=" + broken});
    EXPECT_EQ(badScenario.exitCode, 64);
    EXPECT_TRUE(Has(badScenario.err, "line 2:")) << WithLog(badScenario);
    // Three wrong command lines: an update without its file, an unknown command, and a vendor ID
    // that is not hexadecimal.
    EXPECT_EQ(Cli({"update"}).exitCode, 64);
    EXPECT_EQ(Cli({"frobnicate"}).exitCode, 64);
    EXPECT_EQ(Cli({"update", good, "--vid", "XYZ"}).exitCode, 64);
}

// Hardware that never shows: the user is told what to check, and of the simulated device.
TEST(CliUpdateExits, NoDeviceOnHardwareNamesWhatToCheck) {
    CliFiles files;
    const std::string good = files.Image(PackRecords(Firmware(120), 60));
    // An identity no device has.
    const ProgramRun run = Cli({"update", good, "--vid", "0001", "--pid", "0002", "--wait", "1"});
    EXPECT_EQ(run.exitCode, 69) << WithLog(run);
    const Lines err = OutputLines(run.err);
    // Exactly two lines, the notice that the wait begins and the failure at its end; all the
    // advice checked below has to fit into the second.
    ASSERT_EQ(err.size(), 2u) << WithLog(run);
    EXPECT_EQ(err[0], "travenquoridex-cli: waiting up to 1 s for device 0001:0002 to appear");
    EXPECT_TRUE(Has(err[1], "no device 0001:0002 appeared within 1 s")) << err[1];
    for (const char* advice : {"plugged in", "list", "Permissions", "--simulate"})
        EXPECT_TRUE(Has(err[1], advice)) << advice << " is not named: " << err[1];
}

// A file the procedure refuses ends `update` before any wait for a device: the log keeps the
// window's lines, and stderr has the reason in the very words `check` uses.
struct RefusedFileCase {
    // A file that `update` must refuse by itself. `text` and `folder` decide what stands at the
    // path: with neither, nothing does. `problem` is the part of the message after the path, the
    // same for `update` and `check`.
    const char* name;
    const char* fileName;
    std::optional<std::string> text;  // none: nothing is written there
    bool folder;
    std::string logLine;  // the procedure's line after "Open Update File: ..."
    std::string problem;
};

void PrintTo(const RefusedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdateRefusedFile : public ::testing::TestWithParam<RefusedFileCase> {};

// Three runs over one file: `update` for the log and the message, `check` for the same message,
// and `update --quiet` for the message alone. Comparing each with one `reason` string keeps the
// two commands from drifting apart in their wording.
TEST_P(CliUpdateRefusedFile, FailsAtOnceWithCheckReason) {
    const RefusedFileCase& c = GetParam();
    CliFiles files;
    // The path is set before anything is created, so that the case of a missing file has one to
    // pass as well.
    std::string file = files.dir.File(c.fileName);
    if (c.folder) std::filesystem::create_directory(file);
    if (c.text) file = files.Write(c.fileName, *c.text);
    // The device never comes, and the tool would wait a day for it: only a refusal before the
    // wait ends the run within the program's time.
    const std::string absent = files.Write("absent.scn", "absent\n");
    const std::vector<std::string> args = {"update", file, "--simulate=" + absent, "--wait",
                                           "86400"};
    // The complete standard error: comparing for equality also rules out a notice about waiting
    // for the device.
    const std::string reason = "travenquoridex-cli: " + file + ": " + c.problem + "\n";

    // The scenario keeps the real clock, so a tool that began its wait would still be running
    // after 30 seconds and come back as unfinished.
    const ProgramRun run = Cli(args, std::chrono::seconds(30));
    ASSERT_TRUE(run.finished) << "it waited for the device";
    EXPECT_EQ(run.exitCode, 65) << WithLog(run);
    // Exactly one line may follow the file's name. This also excludes the fingerprint lines, which
    // belong to files that can go to a device.
    EXPECT_EQ(LinesAfterLast(LogLines(run.out), "Open Update File: "), Lines{c.logLine})
        << WithLog(run);
    EXPECT_TRUE(Has(run.out, "Open Update File: " + file + " (")) << WithLog(run);
    EXPECT_EQ(run.err, reason);

    const ProgramRun check = Cli({"check", file});
    EXPECT_EQ(check.exitCode, 65);
    EXPECT_EQ(check.err, reason) << "check words it differently";

    // With --quiet the log goes away, but the reason stays on standard error, where a script finds
    // it.
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const ProgramRun silent = Cli(quiet, std::chrono::seconds(30));
    EXPECT_EQ(silent.exitCode, 65);
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.err, reason);
}

// One byte value more than an update image can hold, which makes it the smallest text refused for
// its size.
std::string TooManyValues() {
    std::string text;
    for (std::uint32_t i = 0; i <= kUpdateImageCapacity; ++i) text += "00";
    return text;
}

const std::string kSelectFile = "Select the Update file First!";
const std::string kFileError = "Error: The download file is error!";

// WrongName holds a record that `check` accepts under a good name, so the name alone is refused.
// In BadRecord the length 4 covers the data 01 02 and two check bytes, which do not fit the data.
// In StopsEarly twelve characters stand before the comma: it is at byte offset 12 counted from 0,
// and at column 13 counted from 1.
INSTANTIATE_TEST_SUITE_P(
    Files, CliUpdateRefusedFile,
    ::testing::Values(
        RefusedFileCase{"Missing", "UH1_missing.led", std::nullopt, false, kSelectFile,
                        "cannot be opened: there is no such file"},
        RefusedFileCase{"Folder", "UH1_folder.led", std::nullopt, true, kSelectFile,
                        "cannot be opened: it is a folder"},
        RefusedFileCase{"Empty", "UH1_empty.led", "", false, kFileError, "holds no byte values"},
        RefusedFileCase{"WrongName", "firmware.led", "00 02 00 00", false,
                        "Select the fix Update file!", "the name does not begin with \"UH1\""},
        RefusedFileCase{"BadRecord", "UH1_bad.led", "00 04 01 02 00 00", false, kFileError,
                        "record 1 at offset 0 fails its check"},
        RefusedFileCase{"StopsEarly", "UH1_comma.led", "00 02 00 00 , 00 02 00 00", false,
                        kFileError,
                        "the reading stopped at line 1, column 13 (byte offset 12), at ',', which "
                        "is no hexadecimal number, with byte values after it"},
        RefusedFileCase{"TooLarge", "UH1_large.led", TooManyValues(), false,
                        "Error: The download file is too large!",
                        "holds more than 131072 byte values"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every failure a device causes is told in one line on stderr, also when --quiet leaves the
// log out; a reason told on the way (the open that failed) is not followed by a second one.
struct QuietFailureCase {
    // A failure on the device's side with the log switched off. `wait` is text because it goes
    // into the command line as it is.
    const char* name;
    const char* scenario;
    const char* wait;
    int exitCode;
    std::string reason;  // part of the one line
};

void PrintTo(const QuietFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CliQuietFailure : public ::testing::TestWithParam<QuietFailureCase> {};

// Counts the lines as well as reading them: a failure that is reported where it happens must not
// be reported again when the run ends.
TEST_P(CliQuietFailure, OneLineOnStderrAndNothingElse) {
    const QuietFailureCase& c = GetParam();
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(180), 60));
    const std::string scenario =
        files.Write("s.scn", std::string("clock virtual\nrestart 0\n") + c.scenario);
    const ProgramRun run =
        Cli({"update", file, "--simulate=" + scenario, "--wait", c.wait, "--quiet"});
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    EXPECT_EQ(run.out, "");
    const Lines err = OutputLines(run.err);
    // One line even when the run waited: --quiet also drops the notice that a wait begins, which
    // AbsentAfterTheWait would otherwise show as a second line.
    ASSERT_EQ(err.size(), 1u) << WithLog(run);
    EXPECT_TRUE(StartsWith(err[0], "travenquoridex-cli: ")) << err[0];
    EXPECT_TRUE(Has(err[0], c.reason)) << err[0];
}

// The attempts in the scenarios match the limits in the messages: 20 silences for a device that
// stops answering and 5 refusals for one that rejects. Rejection ends in 71 and silence in 70, so
// a script can tell a device that said no from one that said nothing. The two restart cases share
// 72 and differ in the reason.
INSTANTIATE_TEST_SUITE_P(
    Devices, CliQuietFailure,
    ::testing::Values(
        QuietFailureCase{"AbsentNoWait", "absent\n", "0", 69, "no device F7E1:7D1E is present"},
        QuietFailureCase{"AbsentAfterTheWait", "absent\n", "1", 69,
                         "no device F7E1:7D1E appeared within 1 s"},
        QuietFailureCase{"Silent", "silent\n", "1", 70, "the device does not respond"},
        QuietFailureCase{"SilentMidTransfer", "update-mode\nsilence record 2 attempt 1-20\n", "1",
                         70, "a record failed 20 times, the last time without an answer"},
        QuietFailureCase{"OpenForReadingFails", "update-mode\nfail-read-open 13\n", "1", 70,
                         "cannot open usb-sim-1-1:1.0 for reading"},
        QuietFailureCase{"Rejects", "update-mode\nstatus 33 record 2 attempt 1-5\n", "1", 71,
                         "the device rejected the update: a record failed 5 times"},
        QuietFailureCase{"NeitherReply", "update-mode\nupdate-bytes 12\n", "1", 71,
                         "the device rejected the update"},
        QuietFailureCase{"NeverBack", "never-back\n", "1", 72,
                         "did not come back from its restart within 1 s"},
        QuietFailureCase{"EndlessRestarts", "reset-always\n", "1", 72,
                         "restarted 8 times without opening its update mode"}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong command line: the cause in one line and where to read more, never the whole help.
struct WrongCommandLineCase {
    // A command line that must be refused, with the exact text between the program's name and the
    // hint to the help.
    const char* name;
    std::vector<std::string> args;
    std::string cause;
};

void PrintTo(const WrongCommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class CliWrongCommandLine : public ::testing::TestWithParam<WrongCommandLineCase> {};

// Standard error is compared as a whole, so the help text cannot slip in before or after the
// cause. No files are created: the command line is judged before the files it names are looked at.
TEST_P(CliWrongCommandLine, CauseAndAHintToTheHelp) {
    const WrongCommandLineCase& c = GetParam();
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "travenquoridex-cli: " + c.cause + "\nRun with --help for more information.\n");
}

// Ends the message for a missing and for an unknown command. A new command has to be added here,
// at its place in the order.
const std::string kCommandList = "; the commands are update, check, list, station, pack, history";

// NoFile shows that a bare --simulate does not stand in for the missing file. A suggestion comes
// just for a near miss: --simulat gets one, --frob does not. The value after an unknown option is
// reported with it, as in "--limt 2". The longest wait, 86400 seconds, is one day. The largest
// record size is 65533 because two check bytes are added to make 65535, the most that the two
// bytes of the length field can express.
INSTANTIATE_TEST_SUITE_P(
    Causes, CliWrongCommandLine,
    ::testing::Values(
        WrongCommandLineCase{"NoCommand", {}, "no command given" + kCommandList},
        WrongCommandLineCase{
            "UnknownCommand", {"frobnicate"}, "unknown command frobnicate" + kCommandList},
        WrongCommandLineCase{
            "UnknownOption", {"list", "--frob"}, "The following argument was not expected: --frob"},
        WrongCommandLineCase{"NoFile", {"update", "--simulate"}, "FILE is required"},
        WrongCommandLineCase{"TwoFiles",
                             {"check", "UH1_a.led", "UH1_b.led"},
                             "The following argument was not expected: UH1_b.led"},
        WrongCommandLineCase{"OptionsOfAnotherCommandInTheirOrder",
                             {"list", "--limit", "2"},
                             "The following arguments were not expected: --limit 2"},
        WrongCommandLineCase{"MisspeltOption",
                             {"update", "UH1_a.led", "--simulat"},
                             "The following argument was not expected: --simulat; did you mean "
                             "--simulate?"},
        WrongCommandLineCase{"MisspeltOptionWithValue",
                             {"history", "--limt", "2"},
                             "The following arguments were not expected: --limt 2; did you mean "
                             "--limit?"},
        WrongCommandLineCase{"TwoCommands",
                             {"check", "UH1_a.led", "list"},
                             "The following argument was not expected: list"},
        WrongCommandLineCase{"WaitBeyondADay",
                             {"update", "UH1_a.led", "--wait", "86401"},
                             "--wait: Value 86401 not in range 0 to 86400"},
        WrongCommandLineCase{"NegativeWait",
                             {"update", "UH1_a.led", "--wait", "-1"},
                             "--wait: Value -1 not in range 0 to 86400"},
        WrongCommandLineCase{"HexadecimalWait",
                             {"update", "UH1_a.led", "--wait", "0x10"},
                             "--wait: Value 0x10 is not a decimal number"},
        WrongCommandLineCase{"WaitWithoutSeconds",
                             {"update", "UH1_a.led", "--wait"},
                             "--wait: 1 required SECONDS missing"},
        WrongCommandLineCase{"VendorIdNotHex",
                             {"list", "--vid", "XYZ"},
                             "--vid: Value XYZ is not one to four hexadecimal digits"},
        WrongCommandLineCase{"ProductIdTooLong",
                             {"list", "--pid", "12345"},
                             "--pid: Value 12345 is not one to four hexadecimal digits"},
        WrongCommandLineCase{"PackWithoutOutput", {"pack", "firmware.bin"}, "--output is required"},
        WrongCommandLineCase{"EmptyRecords",
                             {"pack", "firmware.bin", "-o", "UH1_x.led", "--record-size", "0"},
                             "--record-size: Value 0 not in range 1 to 65533"},
        WrongCommandLineCase{"RecordBeyondTheLengthField",
                             {"pack", "firmware.bin", "-o", "UH1_x.led", "--record-size", "65534"},
                             "--record-size: Value 65534 not in range 1 to 65533"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command line that parses, with what `check` would make of it.
CliOptions Parsed(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    // The parser's own text goes into the failure message. The check does not end the test, so the
    // options are returned even when parsing failed.
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.text;
    return parsed.options;
}

// A command line for `command` that parses, to which an option of that command is added.
std::vector<std::string> CommandLineFor(const std::string& command) {
    // pack and station are refused without their required arguments, which would hide the effect
    // of the option under test. Options that belong to every command have an empty command in the
    // table and are tried with list.
    if (command == "pack") return {"pack", "firmware.bin", "-o", "UH1_x.led"};
    if (command == "station") return {"station", "UH1_x.led"};
    if (command == "history") return {"history"};
    return {"list"};
}

// Every number of the table is read in decimal within its range, both ends included.
TEST(CliOptionTable, NumbersAreDecimalWithinTheirRange) {
    // Walks the table itself, so a new numeric option is covered as soon as it has a row, without
    // a change here.
    for (const CliOptionRow& row : CliOptionTable()) {
        if (row.kind != OptionKind::Number) continue;
        // The names stand in one text separated by commas, and the last one is taken:
        // "-o,--output" gives "--output". Without a comma rfind returns npos, and adding 1 wraps
        // to 0, which leaves the single name whole.
        const std::string name =
            std::string(row.names).substr(std::string(row.names).rfind(',') + 1);
        // The row holds a pointer to the member that its option fills. std::get throws if a
        // numeric row points to a member of another type, so such a row fails the test.
        const auto field = std::get<int CliOptions::*>(row.field);
        // Three spellings: the lowest value, the highest, and the highest with a leading zero. For
        // --wait the last is 086400, which must still mean 86400 and not be taken for an octal
        // number.
        for (const auto& [text, value] : {std::pair{std::to_string(row.min), row.min},
                                          std::pair{std::to_string(row.max), row.max},
                                          std::pair{"0" + std::to_string(row.max), row.max}}) {
            auto args = CommandLineFor(row.command);
            args.insert(args.end(), {name, text});
            EXPECT_EQ(Parsed(args).*field, value) << name << " " << text;
        }
        // The nearest values outside the range: for --wait, which runs from 0 to 86400, these are
        // -1 and 86401. The negative one must be read as a value and refused for its range, not
        // taken for an option.
        for (const int outside : {row.min - 1, row.max + 1}) {
            auto args = CommandLineFor(row.command);
            args.insert(args.end(), {name, std::to_string(outside)});
            const ParsedCommandLine parsed = ParseCommandLine(args);
            EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Fail) << name << " " << outside;
            EXPECT_TRUE(Has(parsed.text, "not in range")) << parsed.text;
        }
    }
}

// The same options on either side of the command must give the same result. Before it, the parser
// has to know that 5 and 1a belong to --wait and --vid, or it would take one of them for the
// command.
TEST(CliOptionParsing, OptionsOfEveryCommandStandBeforeOrAfterIt) {
    const CliOptions before =
        Parsed({"--json", "--wait", "5", "--vid", "1a", "-q", "check", "UH1_a.led"});
    const CliOptions after =
        Parsed({"check", "UH1_a.led", "--json", "--wait", "5", "--vid", "1a", "-q"});
    for (const CliOptions& o : {before, after}) {
        EXPECT_EQ(o.command, "check");
        EXPECT_EQ(o.file, "UH1_a.led");
        EXPECT_TRUE(o.json);
        EXPECT_TRUE(o.quiet);
        EXPECT_EQ(o.waitSeconds, 5);
        // "1a" is filled up to four digits and put in capitals.
        EXPECT_EQ(o.vendorId, "001A") << "IDs are kept as the dialog's fields show them";
    }
    EXPECT_EQ(Parsed({"list", "--wait", "5", "--wait", "7"}).waitSeconds, 7)
        << "the last of a repeated option counts";
}

// The value of --simulate has to be joined to it, because the next word may be the command or a
// file. In `--simulate list` the word list remains the command.
TEST(CliOptionParsing, SimulateTakesAScenarioOnlyAfterAnEqualsSign) {
    // No value at all means that the option was not given; a bare --simulate does leave a value,
    // and so the two can be told apart.
    EXPECT_EQ(Parsed({"list"}).simulate, std::nullopt);
    const CliOptions bare = Parsed({"--simulate", "list"});
    EXPECT_EQ(bare.command, "list") << "the word after a bare --simulate is no scenario";
    EXPECT_EQ(bare.simulate, std::optional<std::string>(""));
    EXPECT_EQ(Parsed({"list", "--simulate=rejects.scn"}).simulate,
              std::optional<std::string>("rejects.scn"));
}

// --help says where the sample scenarios are: the source tree's for a program in the build.
TEST(CliVersion, NamesTheVersionAndTheLicence) {
    const ProgramRun run = Cli({"--version"});
    EXPECT_EQ(run.exitCode, 0) << WithLog(run);
    const Lines lines = OutputLines(run.out);
    // Ends the test before the first line is indexed when the output is too short.
    ASSERT_GE(lines.size(), 3u) << WithLog(run);
    EXPECT_TRUE(StartsWith(lines[0], "travenquoridex-cli ")) << lines[0];
    EXPECT_TRUE(Has(run.out, "GPL-3.0-or-later")) << WithLog(run);
    EXPECT_TRUE(Has(run.out, "NO WARRANTY")) << WithLog(run);
}

TEST(CliHelp, NamesTheSourceTreeSamplesInTheBuild) {
    const ProgramRun run = Cli({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The empty last part of the path adds a closing separator, which the help prints too. The
    // normal form removes any detours in the build's source folder, so that the texts can be
    // compared.
    const std::string samples =
        (std::filesystem::path(build_config::kSourceDir) / "samples" / "scenarios" / "")
            .lexically_normal()
            .string();
    EXPECT_TRUE(Has(run.out, "samples: " + samples + "\n")) << run.out;
    // Help asked for after a command must be the same text, byte for byte.
    EXPECT_EQ(Cli({"update", "--help"}).out, run.out) << "one help for every command";
}

// ... and the installed ones for an installed program, wherever the install put it.
TEST(CliHelp, NamesTheInstalledSamplesOnceInstalled) {
    testing_support::TempDir root;
    // CMake is started twice: the outer call sets DESTDIR for one child process, and the inner one
    // installs the build. DESTDIR goes in front of the install prefix, so the files land below the
    // temporary folder and the real system is left alone.
    const ProgramRun install =
        testing_support::RunProgram({TQ_CMAKE_COMMAND, "-E", "env", "DESTDIR=" + root.File("stage"),
                                     TQ_CMAKE_COMMAND, "--install", TQ_BUILD_DIR});
    ASSERT_EQ(install.exitCode, 0) << WithLog(install);
    std::filesystem::path program;
    // The place of the program below the stage depends on the install prefix, so it is searched
    // for by its file name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
        if (entry.path().filename() == "travenquoridex-cli") program = entry.path();
    }
    ASSERT_FALSE(program.empty()) << "the install put no travenquoridex-cli";
    // Runs the installed copy directly, not through Cli, which would start the one in the build
    // folder.
    const ProgramRun run = testing_support::RunProgram({program.string(), "--help"});
    ASSERT_EQ(run.exitCode, 0) << WithLog(run);
    const auto at = run.out.find("samples: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // 9 is the length of "samples: ". The text runs from behind it to the end of that line: the
    // position of the line break, less the start of the label, less its 9 characters.
    const std::string named = run.out.substr(at + 9, run.out.find('\n', at) - at - 9);
    // Symbolic links in the temporary folder's path are resolved, so that the comparison is made
    // with the real location.
    const std::filesystem::path stage = std::filesystem::canonical(root.File("stage"));
    // The slash after the stage keeps a folder whose name merely begins the same from passing.
    EXPECT_TRUE(StartsWith(named, stage.string() + "/")) << named << " is not in the install";
    // The named folder must also hold a scenario; a well-formed path to nothing would be of no use
    // to the reader.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(named) / "rejects.scn")) << named;
}

// The option table is the one source of the command line: the help, the manual page and the
// bash completion name exactly its commands and options, the completion each option for the
// command it belongs to, and it skips the value of every option that takes one (else that
// value would be taken for the command).
using Names = std::set<std::string>;

// Cuts a text at any of the separator characters and drops empty pieces and duplicates:
// "-o,--output" with "," gives the two names. For the last word `end` is npos, so substr takes the
// rest, and the next search from npos finds nothing and ends the loop.
Names SplitNames(const std::string& text, const std::string& separators) {
    Names names;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(separators, start)) != std::string::npos) {
        const std::size_t end = text.find_first_of(separators, start);
        names.insert(text.substr(start, end - start));
        start = end;
    }
    return names;
}

Names TableCommands() {
    Names names;
    for (const CliCommand& c : CliCommands()) names.insert(c.name);
    return names;
}

// The names of the table's options: of all, of those of one command ("": of every command),
// or of those whose value is the next word.
Names TableOptions(std::optional<std::string> command = std::nullopt, bool longOnly = false,
                   bool separateValueOnly = false) {
    Names names;
    for (const CliOptionRow& row : CliOptionTable()) {
        // No command given takes the rows of all of them. An empty one is a choice of its own:
        // just the rows that belong to every command.
        if (command && *command != row.command) continue;
        // Leaves out options without a value, and those that take a scenario: that value is joined
        // by an equals sign and is not a word of its own.
        if (separateValueOnly && (*row.value == '\0' || row.kind == OptionKind::Scenario)) {
            continue;
        }
        for (const std::string& name : SplitNames(row.names, ",")) {
            if (!longOnly || StartsWith(name, "--")) names.insert(name);
        }
    }
    return names;
}

// Option names in a text: "-q", "--device-dump", never a hyphen inside a word.
Names OptionNamesIn(const std::string& text) {
    // A name must stand at the start of the text or after white space or one of the listed signs,
    // so the hyphen in a word like "read-only" begins no option. That sign is part of the match,
    // and so just the first group is taken. The pattern is static because compiling it for each
    // line would be slow.
    static const std::regex option(R"((?:^|[\s",|(\[])(--?[a-z][a-z0-9-]*))");
    Names names;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), option);
         m != std::sregex_iterator(); ++m) {
        names.insert((*m)[1]);
    }
    return names;
}

// Reads from the source tree, so the tests judge the documents as they are kept there, whatever is
// installed on the machine.
std::string SourceFile(const std::string& relative) {
    return testing_support::ReadFile(
        (std::filesystem::path(build_config::kSourceDir) / relative).string());
}

// The tag lines (after .TP) of one section of the manual page, with the font changes and the
// escaped hyphens of roff taken out.
Lines ManPageTags(const std::string& section) {
    static const std::regex font(R"(\\f[BIRP])");
    Lines tags;
    bool inSection = false;
    bool tagNext = false;
    for (const std::string& line : OutputLines(SourceFile("docs/man/travenquoridex-cli.1.in"))) {
        // Each section heading switches the state anew, so reading stops by itself at the heading
        // that follows the wanted section.
        if (StartsWith(line, ".SH ")) inSection = line == ".SH " + section;
        if (!inSection) continue;
        // Tested before tagNext is set for the current line: the tag is the line after .TP, not
        // .TP itself.
        if (tagNext) {
            std::string tag = std::regex_replace(line, font, "");
            // Removes just the backslash and keeps the hyphen, one at a time until none is left:
            // "\-\-json" becomes "--json". Without this no long option would be recognised in the
            // manual page.
            for (std::size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.erase(at, 1);
            tags.push_back(tag);
        }
        tagNext = line == ".TP";
    }
    return tags;
}

// The first word after the roff macro of each tag: "update" of `.BI update " FILE"`.
Names FirstWords(const Lines& tags) {
    // A tag with no second word leaves an empty name in the set, which makes the comparison with
    // the table's commands fail rather than pass unnoticed.
    Names words;
    for (const std::string& tag : tags) {
        std::istringstream in(tag);
        std::string macro;
        std::string word;
        in >> macro >> word;
        words.insert(word);
    }
    return words;
}

// Compares sets for equality, so it catches both a command or option missing from the help and one
// that the help still names after it has left the table.
TEST(CliDocuments, HelpNamesTheTable) {
    const ProgramRun run = Cli({"--help"});
    ASSERT_EQ(run.exitCode, 0);
    Names commands;
    Names options;
    std::string part;
    for (const std::string& line : OutputLines(run.out)) {
        // A line without indentation is a heading, and the entries below belong to it until the
        // next one.
        if (!StartsWith(line, " ")) part = line;
        // An entry's first column ends at two blanks; later lines of its text are indented.
        if (!StartsWith(line, "  ") || StartsWith(line, "   ")) continue;
        // Cuts the first column out from behind the indentation up to the next two blanks. If
        // there is no second column, find gives npos and the rest of the line is taken.
        const std::string first = line.substr(2, line.find("  ", 2) - 2);
        // What follows the command's name in its column, such as FILE, is cut off at the first
        // blank; options keep their whole column, which may hold a short and a long name.
        if (part == "commands:") commands.insert(first.substr(0, first.find(' ')));
        if (part == "options:") options.merge(OptionNamesIn(first));
    }
    EXPECT_EQ(commands, TableCommands());
    EXPECT_EQ(options, TableOptions());
}

// A script that reads the history matches the words the README gives: they must be the
// program's own.
TEST(CliDocuments, ReadmeNamesEveryOutcomeWordOfTheHistory) {
    std::string row;
    for (const std::string& line : OutputLines(SourceFile("README.md")))
        if (StartsWith(line, "| `outcome`, `exit` |")) row = line;
    ASSERT_NE(row, "") << "the README's table of the history's fields has no outcome row";
    // These three words of the history are added by hand to those of the outcome table. None is
    // skipped, as it is no outcome to report.
    std::vector<std::string> words = {kCutOutcome, kRunningOutcome, kReplayStoppedOutcome};
    for (const UpdateOutcomeInfo& info : UpdateOutcomeTable())
        if (info.outcome != UpdateOutcome::None) words.push_back(info.name);
    // Looked for with the backquotes around it, so that a word which is merely part of a longer
    // one does not count as named.
    for (const std::string& word : words)
        EXPECT_TRUE(Has(row, "`" + word + "`")) << word << " is missing from: " << row;
}

// Equality in both directions again. The tags of the options section are searched for names, not
// just read for their first word, since one tag may hold both a short and a long form.
TEST(CliDocuments, ManualPageNamesTheTable) {
    EXPECT_EQ(FirstWords(ManPageTags("COMMANDS")), TableCommands());
    Names options;
    for (const std::string& tag : ManPageTags("OPTIONS")) options.merge(OptionNamesIn(tag));
    EXPECT_EQ(options, TableOptions());
}

// Reads the bash script as text, without running it. The patterns below follow its exact wording,
// so a rewritten line in the script needs its pattern here changed with it.
TEST(CliDocuments, CompletionOffersTheTableAndSkipsEveryValue) {
    const std::string script = SourceFile("res/travenquoridex-cli.bash");
    std::smatch m;
    // The branch for an empty command holds the list of commands. These raw strings need a
    // delimiter of their own, because the patterns contain a bracket followed by a quotation mark,
    // which would end a plain one.
    const std::regex commands(R"re(""\) COMPREPLY=\(\$\(compgen -W "([^"]*)")re");
    ASSERT_TRUE(std::regex_search(script, m, commands)) << "no list of commands";
    EXPECT_EQ(SplitNames(m[1], " "), TableCommands());

    // Every option of every command, by its long name; a short name where it likes.
    const auto offered = [](std::string words) {
        Names names;
        for (std::string name : SplitNames(words, " \n")) {
            if (name.ends_with('=')) name.pop_back();  // "--simulate=", for the scenario
            names.insert(name);
        }
        return names;
    };
    std::map<std::string, Names> offeredFor;  // "": for every command
    const std::regex everyCommand(R"re(local options="([^"]*)")re");
    ASSERT_TRUE(std::regex_search(script, m, everyCommand)) << "no list of options";
    offeredFor[""] = offered(m[1]);
    // Matches the lines that add options for one command: the first group is the command, the
    // second the words. If a command had two such lines, the later would replace the earlier in
    // the map.
    const std::regex ofOneCommand(R"re(\[\[ \$command == ([a-z]+) \]\] && options\+=" ([^"]*)")re");
    for (auto i = std::sregex_iterator(script.begin(), script.end(), ofOneCommand);
         i != std::sregex_iterator(); ++i) {
        offeredFor[(*i)[1]] = offered((*i)[2]);
    }
    Names scopes;
    for (const CliOptionRow& row : CliOptionTable()) scopes.insert(row.command);
    Names offeredScopes;
    for (const auto& [scope, words] : offeredFor) offeredScopes.insert(scope);
    // Compared before the options themselves: the loop below visits just the scopes found in the
    // script, so a command whose options the script leaves out altogether would otherwise escape
    // notice.
    EXPECT_EQ(offeredScopes, scopes) << "commands with options of their own";
    // Two checks for each scope: what the script offers must be in the table, and each long name
    // of the table must be offered. A missing short name is therefore accepted, an invented one is
    // not. std::includes needs sorted ranges, which the sets provide.
    for (const auto& [scope, words] : offeredFor) {
        const Names names = TableOptions(scope);
        const Names longNames = TableOptions(scope, true);
        const std::string where = scope.empty() ? "for every command" : "for " + scope;
        EXPECT_TRUE(std::includes(names.begin(), names.end(), words.begin(), words.end()))
            << "offered " << where << ": " << testing::PrintToString(words)
            << "; the table's: " << testing::PrintToString(names);
        EXPECT_TRUE(std::includes(words.begin(), words.end(), longNames.begin(), longNames.end()))
            << "offered " << where << ": " << testing::PrintToString(words)
            << "; the table's: " << testing::PrintToString(longNames);
    }

    // The words that are an option's value, skipped where the command is looked for.
    const std::regex skipped(R"re(\n\s*([^\n]*)\) \(\(i\+\+\)\) ;;)re");
    ASSERT_TRUE(std::regex_search(script, m, skipped)) << "no option's value is skipped";
    // Both short and long names are required here, as either may stand before the command.
    // --simulate is not among them: skipping the word after it would lose the command.
    EXPECT_EQ(SplitNames(m[1], " |"), TableOptions(std::nullopt, false, true));
}

// A script reads this output line by line, so every line has to be a JSON object by itself, and
// the last one must carry the verdict.
TEST(CliJson, OneObjectALineEndingWithTheResult) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(300), 60));
    const std::string scenario = files.Write("s.scn", "clock virtual\nrestart 0\n");
    const ProgramRun run = Cli({"update", file, "--simulate=" + scenario, "--json"});
    ASSERT_EQ(run.exitCode, 0) << WithLog(run);
    const Lines lines = OutputLines(run.out);
    ASSERT_FALSE(lines.empty());
    int logs = 0;
    int progress = 0;
    for (const std::string& line : lines) {
        // With exceptions off, a line that is no JSON comes back as a discarded value, and the
        // test can then name the line instead of ending in an exception.
        const auto doc = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << line;
        ASSERT_TRUE(doc.is_object()) << line;
        const std::string type = doc.value("type", "");
        logs += type == "log";
        progress += type == "progress";
        if (type == "log") {
            EXPECT_TRUE(doc.contains("time")) << line;
        }
    }
    EXPECT_GT(logs, 5);
    // 300 bytes in records of 60 are five records, which with the report at the start makes 6.
    EXPECT_EQ(progress, 6) << "the start, then one per record";
    const auto result = nlohmann::json::parse(lines.back());
    EXPECT_EQ(result.value("type", ""), "result");
    EXPECT_EQ(result.value("outcome", ""), "succeeded");
    // The default of -1 makes a missing exit field fail instead of passing for success.
    EXPECT_EQ(result.value("exit", -1), 0);
}

class CliPackRoundTrip : public ::testing::TestWithParam<int> {};

// Carries one firmware through the three commands: pack writes the file, check counts its records,
// and update sends it to a simulated device. The parameter is the number of firmware bytes in a
// record.
TEST_P(CliPackRoundTrip, PackCheckUpdateRoundTripForRecordSizes) {
    const int size = GetParam();
    CliFiles files;
    const auto firmware = Firmware(2000, 99);
    const std::string raw = files.Write("firmware.bin", AsText(firmware));
    const std::string scenario = files.Write("s.scn", "clock virtual\nupdate-mode\n");
    const std::string packed = files.dir.File("UH1_" + std::to_string(size) + ".led");
    const ProgramRun pack = Cli({"pack", raw, "-o", packed, "--record-size", std::to_string(size)});
    ASSERT_EQ(pack.exitCode, 0) << WithLog(pack);
    const ProgramRun check = Cli({"check", packed});
    EXPECT_EQ(check.exitCode, 0) << WithLog(check);
    // Rounded up, because a shorter last record counts too: for size 62 it is 2061 / 62 = 33,
    // where 32 records hold 1984 bytes and the last one the remaining 16.
    const int records = (2000 + size - 1) / size;
    EXPECT_TRUE(Has(check.out, std::to_string(records) + " records")) << WithLog(check);
    const std::string dump = files.dir.File("dump.bin");
    const ProgramRun update =
        Cli({"update", packed, "--simulate=" + scenario, "--device-dump", dump, "--quiet"});
    ASSERT_EQ(update.exitCode, 0) << WithLog(update);
    auto image = std::make_unique<UpdateImage>();
    // The expected bytes come from reading the packed file back, so the dump is compared with what
    // the file says, including the length and check bytes of each record.
    ASSERT_TRUE(ParseUpdateText(testing_support::ReadFile(packed), *image));
    EXPECT_EQ(files.Read("dump.bin"),
              AsText(std::span<const std::uint8_t>(image->bytes.data(), image->size)));
}

// From one record for each byte to the whole firmware in a single one. Sizes 1, 200 and 2000
// divide the 2000 bytes evenly; the others end in a shorter record.
INSTANTIATE_TEST_SUITE_P(RecordSizes, CliPackRoundTrip,
                         ::testing::Values(1, 58, 61, 62, 63, 124, 200, 2000));

// A name without the UH1 prefix is a mistake on the command line, 64, while too much firmware is a
// matter of the data, 65. Both are refused at packing, before a file exists that update would turn
// down.
TEST(CliPack, RefusesNamesAndSizesTheUpdaterWouldNotTake) {
    CliFiles files;
    const std::string small = files.Write("small.bin", std::string(100, '\x5A'));
    // The firmware alone fills the 131072 bytes of an image, so the length and check bytes of its
    // records no longer fit.
    const std::string large = files.Write("large.bin", std::string(131072, '\x01'));
    EXPECT_EQ(Cli({"pack", small, "-o", files.dir.File("firmware.led")}).exitCode, 64);
    const ProgramRun tooLarge = Cli({"pack", large, "-o", files.dir.File("UH1_large.led")});
    EXPECT_EQ(tooLarge.exitCode, 65);
    EXPECT_TRUE(Has(tooLarge.err, "the image holds 131072")) << WithLog(tooLarge);
    // A refused pack must not leave a partial file behind under the name the user asked for.
    EXPECT_FALSE(std::filesystem::exists(files.dir.File("UH1_large.led")));
}

TEST(CliCheck, ReportsTheFirstBadRecord) {
    CliFiles files;
    auto image = PackRecords(Firmware(180), 60);
    // A record of 60 data bytes takes 64 with its two length and two check bytes, so record 2
    // starts at offset 64 and its data at 66. Inverting the byte at 74 spoils the check but leaves
    // the length intact, so the records are still divided correctly.
    image[64 + 10] ^= 0xFF;  // a data byte of record 2
    const ProgramRun bad = Cli({"check", files.Image(image)});
    EXPECT_EQ(bad.exitCode, 65);
    EXPECT_TRUE(Has(bad.err, "record 2 at offset 64")) << WithLog(bad);
    EXPECT_EQ(Cli({"check", files.dir.File("UH1_missing.led")}).exitCode, 65);
    // The record is good here, so the 65 comes from the name.
    EXPECT_EQ(Cli({"check", files.Write("firmware.led", "00 02 00 00")}).exitCode, 65);
}

// Objects of one type from a --json run's output.
std::vector<nlohmann::json> JsonOfType(const ProgramRun& run, const std::string& type) {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : OutputLines(run.out)) {
        // A line that does not parse is discarded and then skipped, as it is no object. The
        // callers notice by the number of objects they get.
        auto doc = nlohmann::json::parse(line, nullptr, false);
        if (doc.is_object() && doc.value("type", "") == type) objects.push_back(std::move(doc));
    }
    return objects;
}

// What `check` says of a file whose reading ended before the end of its text, or that holds
// nothing: in words, and for a script the place as an object.
struct CheckCase {
    const char* name;
    std::string text;
    std::string problem;  // empty: the file may go to the device
    std::string note;     // a good file's second line, after its path and ": "
    // Set wherever the reading ended early, which includes a good file with a remark after its
    // last value. Without it, the JSON output must have no stop field at all.
    std::optional<nlohmann::json> stop;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CliCheckReading : public ::testing::TestWithParam<CheckCase> {};

// Runs check twice on the same file, once for its words and once for its JSON, and holds both to
// the same `problem` text.
TEST_P(CliCheckReading, SaysWhereTheReadingStoppedAndWhy) {
    const CheckCase& c = GetParam();
    CliFiles files;
    const std::string file = files.Write("UH1_check.led", c.text);

    const ProgramRun words = Cli({"check", file});
    if (c.problem.empty()) {
        EXPECT_EQ(words.exitCode, 0) << WithLog(words);
        // Fixed text is enough because the good files among the cases all hold the same single
        // record of four bytes. A case with other contents would need its own numbers.
        Lines expected = {file + ": 4 bytes, 1 records, every checksum good"};
        if (!c.note.empty()) expected.push_back(file + ": " + c.note);
        Lines fingerprints;
        EXPECT_EQ(WithoutFingerprints(OutputLines(words.out), &fingerprints), expected)
            << WithLog(words);
        EXPECT_EQ(fingerprints.size(), 2u) << WithLog(words);
        EXPECT_EQ(words.err, "");
    } else {
        EXPECT_EQ(words.exitCode, 65) << WithLog(words);
        EXPECT_EQ(words.err, "travenquoridex-cli: " + file + ": " + c.problem + "\n");
        EXPECT_EQ(words.out, "");
    }

    const ProgramRun json = Cli({"check", file, "--json"});
    const auto checks = JsonOfType(json, "check");
    // Ends the test unless there is exactly one object, since the reference below would otherwise
    // have nothing to refer to.
    ASSERT_EQ(checks.size(), 1u) << WithLog(json);
    const nlohmann::json& o = checks[0];
    // The default is the opposite of what is expected, so a missing ok field fails for good and
    // bad files alike.
    EXPECT_EQ(o.value("ok", !c.problem.empty()), c.problem.empty()) << o.dump();
    EXPECT_EQ(o.value("problem", ""), c.problem) << o.dump();
    if (c.stop) {
        ASSERT_TRUE(o.contains("stop")) << o.dump();
        EXPECT_EQ(o["stop"], *c.stop);
    } else {
        EXPECT_FALSE(o.contains("stop")) << o.dump();
    }
}

// Lines and columns count from 1, the offset from 0 and in bytes. `digitsFollow` tells whether
// byte values stand after the place, which is what turns an early end from a note into an error.
nlohmann::json Stop(int line, int column, int offset, bool digitsFollow) {
    return {{"line", line}, {"column", column}, {"offset", offset}, {"digitsFollow", digitsFollow}};
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliCheckReading,
    ::testing::Values(
        CheckCase{"CommaAfterTheFirstRecord", "00 02 00 00 , 00 02 00 00\n",
                  "the reading stopped at line 1, column 13 (byte offset 12), at ',', which is no "
                  "hexadecimal number, with byte values after it",
                  "", Stop(1, 13, 12, true)},
        CheckCase{"StopOnALaterLine", "00 02\n00 00\n#2\n00 02 00 00\n",
                  "the reading stopped at line 3, column 1 (byte offset 12), at '#', which is no "
                  "hexadecimal number, with byte values after it",
                  "", Stop(3, 1, 12, true)},
        CheckCase{"UnprintableStop", "00 02 00 00\n\x80 00\n",
                  "the reading stopped at line 2, column 1 (byte offset 12), at byte 128, which is "
                  "no hexadecimal number, with byte values after it",
                  "", Stop(2, 1, 12, true)},
        CheckCase{"StopBeforeAnyValue", ";00 02 00 00",
                  "holds no byte values: the reading stopped at line 1, column 1 (byte offset 0), "
                  "at ';'",
                  "", Stop(1, 1, 0, true)},
        CheckCase{"Empty", "", "holds no byte values", "", std::nullopt},
        CheckCase{"WhiteSpaceOnly", " \r\n\t\n", "holds no byte values", "", std::nullopt},
        CheckCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", "holds no byte values", "", std::nullopt},
        CheckCase{"ByteOrderMarkThenARecord",
                  "\xEF\xBB\xBF"
                  "00 02 00 00\r\n",
                  "", "", std::nullopt},
        // The mark takes no column, as in an editor; the offset counts its bytes.
        CheckCase{"StopAfterAByteOrderMark",
                  "\xEF\xBB\xBF"
                  "00 02 00 00 , 01",
                  "the reading stopped at line 1, column 13 (byte offset 15), at ',', which is no "
                  "hexadecimal number, with byte values after it",
                  "", Stop(1, 13, 15, true)},
        // Words without the letters a to f may follow the last value.
        CheckCase{"CommentWithoutDigitsAfterTheLastValue", "00 02 00 00\n; This is it.\n", "",
                  "the reading ended at line 2, column 1 (byte offset 12), at ';'; no byte values "
                  "follow",
                  Stop(2, 1, 12, false)}),
    [](const auto& info) { return std::string(info.param.name); });

// An open that fails reaches the user with the platform's words, with advice where the kind
// of failure has some, and with the kind by name for a script.
struct OpenFailureCase {
    // A device that is found but cannot be opened. `code` is the errno value the simulated open
    // fails with, and `kind` the group of causes the tool must sort it into.
    const char* name;
    bool read;  // else the open for writing fails
    int code;
    const char* kind;
    std::string advice;  // what follows the platform's words
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNoPermission =
    "; this user may not use the device. Install the udev rule (70-travenquoridex.rules, see the "
    "README's \"Permissions\"), then unplug and replug the device";
const std::string kWentAway = "; the device went away while it was being opened: plug it in again";

class CliOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// Runs with --json to see the parts of the failure separately, then checks that the sentence is
// made up of just these parts and reaches standard error as well.
TEST_P(CliOpenFailure, NamesTheKindAndAdvisesByIt) {
    const OpenFailureCase& c = GetParam();
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(60), 60));
    // The update mode skips the restart, and the scenario makes one of the two opens fail with the
    // case's code.
    const std::string scenario =
        files.Write("s.scn", std::string("clock virtual\nupdate-mode\n") +
                                 (c.read ? "fail-read-open " : "fail-write-open ") +
                                 std::to_string(c.code) + "\n");
    const ProgramRun run = Cli({"update", file, "--simulate=" + scenario, "--json"});
    EXPECT_EQ(run.exitCode, 70) << "no answer can come" << WithLog(run);
    const auto errors = JsonOfType(run, "error");
    ASSERT_EQ(errors.size(), 1u) << WithLog(run);
    const nlohmann::json& e = errors[0];
    EXPECT_EQ(e.value("kind", ""), c.kind) << e.dump();
    EXPECT_EQ(e.value("code", 0), c.code) << e.dump();
    EXPECT_EQ(e.value("access", ""), c.read ? "read" : "write") << e.dump();
    // The words for an error code come from the platform and may differ between systems, so they
    // are taken from the output and just required not to be empty. The sentence expected below is
    // then built around them.
    const std::string reason = e.value("reason", "");
    EXPECT_NE(reason, "");
    const std::string text = std::string("cannot open usb-sim-1-1:1.0 for ") +
                             (c.read ? "reading" : "writing") + ": " + reason + c.advice;
    EXPECT_EQ(e.value("text", ""), text);
    EXPECT_TRUE(Has(run.err, "travenquoridex-cli: " + text + "\n")) << WithLog(run);
}

// Groups the codes by what the user can do: missing permission and a vanished device bring advice,
// unsupported and other do not. EPIPE counts as unsupported here, and EIO and EBUSY as other. The
// cases alternate between reading and writing, so both opens are covered.
std::vector<OpenFailureCase> OpenFailureCases() {
    std::vector<OpenFailureCase> cases = {
        {"ReadEACCES", true, EACCES, "access", kNoPermission},
        {"WriteEPERM", false, EPERM, "access", kNoPermission},
        {"ReadENODEV", true, ENODEV, "gone", kWentAway},
        {"WriteENOENT", false, ENOENT, "gone", kWentAway},
        {"ReadENXIO", true, ENXIO, "gone", kWentAway},
        {"WriteESHUTDOWN", false, ESHUTDOWN, "gone", kWentAway},
        {"ReadENOSYS", true, ENOSYS, "unsupported", ""},
        {"WriteEOPNOTSUPP", false, EOPNOTSUPP, "unsupported", ""},
        {"ReadEPIPE", true, EPIPE, "unsupported", ""},
        {"WriteEIO", false, EIO, "other", ""},
        {"ReadEBUSY", true, EBUSY, "other", ""},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CliOpenFailure, ::testing::ValuesIn(OpenFailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliList, MarksTheTarget) {
    CliFiles files;
    // Adds a foreign device beside the simulated one, which is there without being asked for.
    const std::string scenario = files.Write("s.scn", "other usb-1-2:1.0 046D C077\n");
    const ProgramRun run = Cli({"list", "--simulate=" + scenario});
    EXPECT_EQ(run.exitCode, 0);
    const Lines lines = OutputLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << WithLog(run);
    EXPECT_TRUE(StartsWith(lines[0], "  usb-1-2:1.0")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], "* usb-sim-1-1:1.0")) << lines[1];
    // Devices of the ID are there, only not the one asked for: that is what the user hears.
    const ProgramRun noSerial = Cli({"list", "--simulate=" + scenario, "--serial", "NONE"});
    // An unfulfilled choice ends like a missing device, with 69, but the message has to say that a
    // device of the right identity is there.
    EXPECT_EQ(noSerial.exitCode, 69);
    EXPECT_EQ(noSerial.err,
              "travenquoridex-cli: 1 device F7E1:7D1E is present, but none with serial NONE\n");
    // A device of another identity is listed but is no target.
    const std::string other = files.Write("o.scn", "id 4321 8765\n");
    const ProgramRun notOurs = Cli({"list", "--simulate=" + other});
    EXPECT_EQ(notOurs.exitCode, 69);
    EXPECT_TRUE(StartsWith(notOurs.out, "  usb-sim-1-1:1.0")) << WithLog(notOurs);
    // The same device becomes the target once its identity is asked for: the match depends on
    // --vid and --pid, with F7E1:7D1E as the identity sought when they are not given.
    const ProgramRun asked = Cli({"list", "--simulate=" + other, "--vid", "4321", "--pid", "8765"});
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_TRUE(StartsWith(asked.out, "* usb-sim-1-1:1.0")) << WithLog(asked);
}

}  // namespace
