// SPDX-License-Identifier: GPL-3.0-or-later
// What went where, as the command line keeps it and reads it back: the history of update and
// station runs, an update killed on its way, the history command's choices, and the
// fingerprints that name the file and the image.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdateFingerprint.h"
#include "engine/UpdatePacker.h"
#include "history/HistoryFile.h"
#include "history/HistoryPlace.h"
#include "tests/core/CliProgramPath.h"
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
using cli_test::WithoutFingerprints;
using testing_support::Firmware;
using testing_support::Has;
using testing_support::ProgramRun;

// Runs the command-line program on simulated devices and checks the history it leaves from three
// sides: the file through ReadHistory, the table of the history command, and its JSON Lines. Tests
// about choosing and reading attempts skip the updates and start from the hand-made file of
// ThreeAttempts. The last test leaves the history aside and compares the fingerprints that check
// prints. JsonLines parses without exceptions, so a line that is not JSON stays in the list as a
// discarded value and still counts.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : OutputLines(out))
        objects.push_back(nlohmann::json::parse(line, nullptr, false));
    return objects;
}

// Returns the first object of that type, or a null value when there is none; calling value() on
// that null throws, which fails the test. The is_object check has to come first for the same
// reason: a discarded line would throw too.
nlohmann::json ResultOf(const ProgramRun& run, const std::string& type) {
    for (const nlohmann::json& o : JsonLines(run.out))
        if (o.is_object() && o.value("type", "") == type) return o;
    return {};
}

// The lines before "device" describe the first unit, which keeps the default path usb-sim-1-1:1.0;
// those after it describe the second.
constexpr const char* kTwoGoodUnits =
    "serial TQ-0001\n"
    "restart 0\n"
    "device usb-sim-1-2:1.0\n"
    "serial TQ-0002\n"
    "restart 0\n";

TEST(CliHistory, UpdateAndStationRecordEveryAttemptAndHistoryShowsThem) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(600), 60));
    const std::string history = files.dir.File("line-3/history.jsonl");
    const ProgramRun update =
        Cli({"update", file, "--simulate=" + files.Write("one.scn", "restart 0\nserial TQ-0009\n"),
             "--history", history, "--json", "--device-dump", files.dir.File("dump.bin")});
    ASSERT_EQ(update.exitCode, 0) << WithLog(update);
    const nlohmann::json result = ResultOf(update, "result");
    // The image's fingerprint is that of the bytes the device took.
    EXPECT_EQ(result.value("image_sha256", ""), FileSha256(files.dir.File("dump.bin")))
        << result.dump();
    EXPECT_EQ(result.value("file_sha256", ""), FileSha256(file)) << result.dump();
    // 600 bytes in records of 60 make 10.
    EXPECT_EQ(result.value("records", 0), 10);
    EXPECT_EQ(OutputLines(testing_support::ReadFile(history)).size(), 2u) << "start and end";

    const ProgramRun station =
        Cli({"station", file, "--simulate=" + files.Write("two.scn", kTwoGoodUnits), "--all",
             "--history", history, "--json"});
    ASSERT_EQ(station.exitCode, 0) << WithLog(station);
    const nlohmann::json summary = ResultOf(station, "summary");
    ASSERT_EQ(summary["devices"].size(), 2u) << summary.dump();
    // The fallbacks differ, "" on one side and "-" on the other, so a fingerprint missing from
    // both outputs cannot pass as equal.
    for (const nlohmann::json& device : summary["devices"])
        EXPECT_EQ(device.value("image_sha256", ""), result.value("image_sha256", "-"));

    const HistoryContents contents = ReadHistory(history);
    EXPECT_TRUE(contents.warnings.empty()) << testing::PrintToString(contents.warnings);
    // One attempt from the update and two from the station, all in the same file. A start line and
    // its end line come back as one record.
    ASSERT_EQ(contents.records.size(), 3u);
    // A set, so the test does not depend on which of the station's two devices was recorded first.
    std::set<std::string> stationDevices;
    for (const HistoryRecord& r : contents.records) {
        EXPECT_EQ(r.outcome, "succeeded") << r.id;
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.file, file);
        EXPECT_EQ(r.imageSha256, result.value("image_sha256", ""));
        EXPECT_EQ(r.fileSha256, result.value("file_sha256", ""));
        // rfind from position 0 finds the text only at the very start, so this checks a prefix and
        // leaves the version open.
        EXPECT_EQ(r.tool.rfind("travenquoridex-cli ", 0), 0u) << r.tool;
        EXPECT_EQ(r.lastLine, "The Target updates successfully!");
        EXPECT_TRUE(r.end.has_value());
        // The update ran first, so its record is the first and is checked separately below. It is
        // told apart by address, which works only while r is a reference into the vector.
        if (&r != &contents.records[0])
            stationDevices.insert(r.device.value_or("") + " " + r.serial.value_or(""));
    }
    EXPECT_EQ(contents.records[0].device, "usb-sim-1-1:1.0");
    EXPECT_EQ(contents.records[0].serial, "TQ-0009");
    EXPECT_EQ(stationDevices,
              (std::set<std::string>{"usb-sim-1-1:1.0 TQ-0001", "usb-sim-1-2:1.0 TQ-0002"}));

    // The table: a heading, then a row per attempt with the image's short fingerprint.
    const ProgramRun table = Cli({"history", "--history", history});
    ASSERT_EQ(table.exitCode, 0) << WithLog(table);
    const Lines rows = OutputLines(table.out);
    // The heading and three attempts. The count is fatal because the rows are indexed next.
    ASSERT_EQ(rows.size(), 4u) << table.out;
    EXPECT_TRUE(Has(rows[0], "device") && Has(rows[0], "outcome")) << rows[0];
    // Row 0 is the heading, so row i belongs to record i - 1. The table shows the first 12 of the
    // fingerprint's 64 digits.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(Has(rows[i], contents.records[i - 1].imageSha256->substr(0, 12))) << rows[i];
        EXPECT_TRUE(Has(rows[i], *contents.records[i - 1].device)) << rows[i];
        EXPECT_TRUE(Has(rows[i], "succeeded")) << rows[i];
    }
    // As JSON Lines: the records as the file holds them.
    const ProgramRun json = Cli({"history", "--history", history, "--json"});
    ASSERT_EQ(json.exitCode, 0) << WithLog(json);
    const Lines lines = OutputLines(json.out);
    ASSERT_EQ(lines.size(), 3u);
    // Each record is written out again and compared as text, so order, field values and formatting
    // must all agree with the command's output.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], HistoryRecordLine(contents.records[i]));
}

TEST(CliHistory, TheUsersStateFolderUnlessToldOtherwise) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(120), 60));
    const std::string scenario = files.Write("s.scn", "restart 0\n");
    const std::string place = DefaultHistoryPath();
    ASSERT_FALSE(place.empty());
    // Earlier runs may have left attempts in the user's own history, so the test counts from what
    // is there. Another update that writes there meanwhile would upset the count.
    const std::size_t before = ReadHistory(place).records.size();
    ASSERT_EQ(Cli({"update", file, "--simulate=" + scenario, "--quiet"}).exitCode, 0);
    EXPECT_EQ(ReadHistory(place).records.size(), before + 1);
    ASSERT_EQ(Cli({"update", file, "--simulate=" + scenario, "--quiet", "--no-history"}).exitCode,
              0);
    EXPECT_EQ(ReadHistory(place).records.size(), before + 1) << "--no-history wrote";
    // history reads the same place.
    const ProgramRun json = Cli({"history", "--json"});
    EXPECT_EQ(OutputLines(json.out).size(), before + 1) << WithLog(json);
}

// A history that cannot be written costs a warning, never the update.
TEST(CliHistory, AnUnwritableHistoryWarnsAndTheUpdateGoesOn) {
    CliFiles files;
    const std::string file = files.Image(PackRecords(Firmware(120), 60));
    const std::string folder = files.dir.File("history-is-a-folder");
    // A folder at the history's path cannot be opened for writing by anyone, root included, which
    // a file mode would not ensure.
    std::filesystem::create_directory(folder);
    const ProgramRun run = Cli(
        {"update", file, "--simulate=" + files.Write("s.scn", "restart 0\n"), "--history", folder});
    EXPECT_EQ(run.exitCode, 0) << WithLog(run);
    EXPECT_TRUE(Has(run.err, "warning")) << WithLog(run);
    EXPECT_TRUE(Has(run.err, folder)) << WithLog(run);
}

// An update killed on its way, as a crash or a power cut ends it: its start line stays, and
// the history shows it as cut.
TEST(CliHistory, AKilledUpdateKeepsItsStartAndShowsAsCut) {
    CliFiles files;
    // 3000 bytes in records of 60 make 50 records, enough to keep the update busy while the test
    // looks at it.
    const std::string file = files.Image(PackRecords(Firmware(3000), 60));
    const std::string history = files.dir.File("history.jsonl");
    // Each answer late, so that the update is surely still going when it is killed.
    const std::string scenario = files.Write("slow.scn", "clock real\nupdate-mode\nlatency 200\n");
    testing_support::StartedProgram update(
        {CliProgramPath(), "update", file, "--simulate=" + scenario, "--history", history},
        {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(update.Started());
    // Polls for the start line, since the moment it is written is not known. After 30 seconds the
    // loop simply ends, and the checks below report what is missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadHistory(history).records.empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still going: not to be taken for one that died.
    const ProgramRun meanwhile = Cli({"history", "--history", history});
    ASSERT_EQ(OutputLines(meanwhile.out).size(), 2u) << WithLog(meanwhile);
    // Row 1 is the attempt, below the heading. The spaces around the word make it match as a
    // column of its own, not as part of a path.
    EXPECT_TRUE(Has(OutputLines(meanwhile.out)[1], " running ")) << meanwhile.out;
    update.Kill();
    // Waits for the killed process to end before the history is read again, so that the next table
    // is not taken while it still runs.
    const ProgramRun killed = update.Wait();
    EXPECT_FALSE(killed.finished) << WithLog(killed);

    const HistoryContents contents = ReadHistory(history);
    ASSERT_EQ(contents.records.size(), 1u) << "the start line was never written";
    // An attempt without an end is how the file itself shows the cut; the word "cut" appears only
    // in what the history command prints.
    EXPECT_EQ(contents.records[0].end, std::nullopt);
    EXPECT_EQ(contents.records[0].file, file);

    const ProgramRun table = Cli({"history", "--history", history});
    ASSERT_EQ(table.exitCode, 0) << WithLog(table);
    ASSERT_EQ(OutputLines(table.out).size(), 2u) << table.out;
    EXPECT_TRUE(Has(OutputLines(table.out)[1], " cut ")) << table.out;
    const ProgramRun json = Cli({"history", "--history", history, "--json"});
    const auto records = JsonLines(json.out);
    ASSERT_EQ(records.size(), 1u) << WithLog(json);
    EXPECT_EQ(records[0]["outcome"], "cut");
    EXPECT_TRUE(records[0]["end"].is_null());
}

// A history of three attempts on two devices over three days, the last never ended, and a
// line torn in the middle.
std::string ThreeAttempts() {
    // Makes one history line. An attempt that has not ended leaves end, outcome and exit unset.
    const auto record = [](const char* id, const char* device, const char* start, bool ended) {
        HistoryRecord r;
        r.id = id;
        r.device = device;
        r.start = start;
        r.file = "UH1_a.led";
        if (ended) {
            r.end = r.start;
            // Characters 17 and 18 of the stamp are its seconds, so 2026-12-15T10:00:00.000Z
            // becomes 2026-12-15T10:00:59.000Z.
            r.end->replace(17, 2, "59");
            r.outcome = "succeeded";
            r.exit = 0;
        }
        return HistoryRecordLine(r) + "\n";
    };
    return record("r1", "usb-1-1:1.0", "2026-12-15T10:00:00.000Z", true) +
           record("r2", "usb-1-2:1.0", "2026-12-16T09:00:00.000Z", true) +
           "{\"id\":\"r9\",\"sta\n" +
           record("r3", "usb-1-1:1.0", "2026-12-17T08:30:00.000Z", false);
}

// One choice of attempts: the options added to the history command, and the ids it must print, in
// that order.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> ids;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class CliHistoryChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CliHistoryChoice, TheAttemptsChosenOldestFirst) {
    const ChoiceCase& c = GetParam();
    CliFiles files;
    std::vector<std::string> args = {"history", "--json", "--history",
                                     files.Write("history.jsonl", ThreeAttempts())};
    // The options follow the fixed arguments, so an empty list is the plain command.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exitCode, 0) << WithLog(run);
    std::vector<std::string> ids;
    for (const nlohmann::json& o : JsonLines(run.out)) ids.push_back(o.value("id", "?"));
    EXPECT_EQ(ids, c.ids) << WithLog(run);
    // The torn line is told of, and skipped.
    EXPECT_TRUE(Has(run.err, "line 3")) << run.err;
}

// The bound of --since is inclusive: r2 starts at 09:00:00.000, so that very stamp keeps it and
// .001 drops it. In the same way 08:30 keeps r3 and 08:30:01 leaves nothing. --limit keeps the
// newest attempts but still prints them oldest first, so 2 gives r2 and then r3, and 0 sets no
// limit.
INSTANTIATE_TEST_SUITE_P(
    Options, CliHistoryChoice,
    ::testing::Values(
        ChoiceCase{"All", {}, {"r1", "r2", "r3"}},
        ChoiceCase{"OneDevice", {"--device", "usb-1-1:1.0"}, {"r1", "r3"}},
        ChoiceCase{"SinceADay", {"--since", "2026-12-16"}, {"r2", "r3"}},
        ChoiceCase{"SinceAMinute", {"--since", "2026-12-17T08:30"}, {"r3"}},
        ChoiceCase{"SinceAfterAll", {"--since", "2026-12-17T08:30:01"}, {}},
        // The stamps history --json prints, to the millisecond.
        ChoiceCase{"SinceAStampItPrinted", {"--since", "2026-12-16T09:00:00.000Z"}, {"r2", "r3"}},
        ChoiceCase{"SinceAMillisecondLater", {"--since", "2026-12-16T09:00:00.001Z"}, {"r3"}},
        ChoiceCase{"SinceAFractionWithoutZ", {"--since", "2026-12-17T08:29:59.5"}, {"r3"}},
        ChoiceCase{"Newest", {"--limit", "2"}, {"r2", "r3"}},
        ChoiceCase{"NewestOfOneDevice", {"--device", "usb-1-1:1.0", "--limit", "1"}, {"r3"}},
        ChoiceCase{"LimitZeroIsAll", {"--limit", "0"}, {"r1", "r2", "r3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A history file that does not exist is no failure: the command succeeds, prints nothing on the
// standard output and says so on the error output.
TEST(CliHistory, NoHistoryYetAndAWrongDate) {
    CliFiles files;
    const ProgramRun none = Cli({"history", "--history", files.dir.File("none.jsonl")});
    EXPECT_EQ(none.exitCode, 0) << WithLog(none);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(Has(none.err, "no history")) << none.err;
    // The file is there and has attempts in it, so only the date can be the cause of the failure.
    const ProgramRun wrong = Cli(
        {"history", "--history", files.Write("h.jsonl", ThreeAttempts()), "--since", "yesterday"});
    EXPECT_EQ(wrong.exitCode, 64) << WithLog(wrong);
    EXPECT_TRUE(Has(wrong.err, "--since")) << wrong.err;
}

// A history that is there but cannot be read is no empty one: the user hears why, and a
// script sees the failure.
TEST(CliHistory, AnUnreadableHistoryFailsWithTheReason) {
    CliFiles files;
    const std::string folder = files.dir.File("history-is-a-folder");
    // The path exists, which sets this apart from the missing history above that ends with exit
    // code 0.
    std::filesystem::create_directory(folder);
    const ProgramRun run = Cli({"history", "--history", folder});
    EXPECT_EQ(run.exitCode, 65) << WithLog(run);
    EXPECT_EQ(run.out, "");
    // Compares the whole list of lines, so a second message or a different wording fails as well.
    EXPECT_EQ(testing_support::LogLines(run.err),
              std::vector<std::string>{"travenquoridex-cli: cannot read the history " + folder +
                                       ": it is a folder"});
}

#ifndef _WIN32
// Left out on Windows, since it relies on POSIX file modes and on /bin/cat.
TEST(CliHistory, AHistoryThisUserMayNotReadFailsWithTheSystemsReason) {
    CliFiles files;
    const std::string history = files.Write("history.jsonl", ThreeAttempts());
    // Mode 0 stops an ordinary user but not root, hence the option below that takes this power
    // from the started program.
    std::filesystem::permissions(history, std::filesystem::perms::none);
    const testing_support::ProgramOptions asAUser{.withoutPermissionOverride = true};
    // Tries the file with cat under the same options first. If cat can read it, the program could
    // too, and the refusal this test expects would never come.
    if (testing_support::RunProgram({"/bin/cat", history}, asAUser).exitCode == 0)
        GTEST_SKIP() << "this system lets the suite read a file of mode 0 (root that cannot give "
                        "up its power to): run the suite as a user";
    // Started through RunProgram and not through Cli, so that it runs under the same options as
    // the cat above.
    std::vector<std::string> args = {CliProgramPath(), "history", "--history", history};
    const ProgramRun run = testing_support::RunProgram(args, asAUser);
    EXPECT_EQ(run.exitCode, 65) << WithLog(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "travenquoridex-cli: cannot read the history " + history + ": permission denied\n");
}
#endif

// One firmware written four ways: the files differ, the image is one.
TEST(CliFingerprints, TheFileAsStoredAndTheImageItHolds) {
    CliFiles files;
    const std::vector<std::uint8_t> image = PackRecords(Firmware(4000), 60);
    const std::string text = FormatUpdateText(image);
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed; all other characters are copied as
    // they are.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string lower = text;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The same text as formatted, with CRLF line ends, in lower case, and with a UTF-8 byte order
    // mark in front.
    const std::vector<std::string> paths = {
        files.Write("UH1_plain.led", text), files.Write("UH1_crlf.led", crlf),
        files.Write("UH1_lower.led", lower), files.Write("UH1_bom.led", "\xEF\xBB\xBF" + text)};
    // Sets drop duplicates, so their sizes at the end tell how many different digests the four
    // files gave.
    std::set<std::string> fileDigests;
    std::set<std::string> imageDigests;
    for (const std::string& path : paths) {
        const ProgramRun check = Cli({"check", path, "--json"});
        ASSERT_EQ(check.exitCode, 0) << WithLog(check);
        const nlohmann::json o = ResultOf(check, "check");
        const std::string digest = o.value("file_sha256", "");
#ifndef _WIN32
        // What the user compares it with.
        const ProgramRun sum = testing_support::RunProgram({"/usr/bin/sha256sum", path});
        ASSERT_EQ(sum.exitCode, 0) << sum.err;
        // sha256sum prints the digest, then a blank and the file's name; the cut at the first
        // blank leaves the digest.
        EXPECT_EQ(digest, sum.out.substr(0, sum.out.find(' '))) << path;
#endif
        EXPECT_EQ(o.value("bytes", 0u), image.size());
        fileDigests.insert(digest);
        imageDigests.insert(o.value("image_sha256", ""));

        // In words: the same two values.
        const ProgramRun words = Cli({"check", path});
        Lines prints;
        // Here the fingerprint lines themselves are wanted, so they are collected in prints and
        // the remaining output is ignored.
        WithoutFingerprints(OutputLines(words.out), &prints);
        ASSERT_EQ(prints.size(), 2u) << words.out;
        EXPECT_EQ(prints[0], "file sha256   " + digest);
        // Checks the line up to the opening bracket only; what stands inside the brackets is left
        // open.
        EXPECT_EQ(prints[1].rfind("image sha256  " + o.value("image_sha256", "") + "  (", 0), 0u)
            << prints[1];
    }
    EXPECT_EQ(fileDigests.size(), paths.size());
    EXPECT_EQ(imageDigests.size(), 1u);
    // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits. Without this check, a fingerprint
    // missing from all four outputs would leave a single "" in the set and pass the line above.
    EXPECT_EQ(imageDigests.begin()->size(), 64u);
}

}  // namespace
