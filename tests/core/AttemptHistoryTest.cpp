// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's update attempts as the history keeps them: one attempt through the device's
// restart, with what it sent again; how a failed attempt ends; an attempt the window gives up
// on when it closes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/sim/ScenarioFile.h"
#include "dialog/AttemptHistory.h"
#include "dialog/WindowHistory.h"
#include "engine/Sha256.h"
#include "engine/UpdateFingerprint.h"
#include "engine/UpdatePacker.h"
#include "history/HistoryFile.h"
#include "history/HistoryPlace.h"
#include "tests/support/Files.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;

SimScenario Scenario(const std::string& text) {
    std::string error;
    const auto parsed = ParseScenario(text, error);
    EXPECT_TRUE(parsed) << error;
    return parsed ? parsed->scenario : SimScenario{};
}

std::size_t LineCount(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

TEST(AttemptHistory, OneAttemptThroughTheRestartWithWhatWasSentAgain) {
    SimRig rig(Scenario("restart 50\nstatus 32 record 2\n"));
    const std::string path = rig.dir.File("history.jsonl");
    HistoryBook book(path, "travenquoridex-update 9.9.9",
                     [](const std::string& file, const std::string& reason) {
                         ADD_FAILURE() << file << ": " << reason;
                     });
    AttemptHistory attempts(book);
    rig.dialog.SetAttemptObserver(&attempts);
    rig.Start();
    const auto image = rig.ChooseImage(PackRecords(testing_support::Firmware(600), 60));
    ASSERT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();

    const std::string text = testing_support::ReadFile(path);
    EXPECT_EQ(LineCount(text), 2u) << "a line at the start, another at the end:\n" << text;
    const HistoryContents first = ParseHistory(text.substr(0, text.find('\n') + 1));
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records[0].end, std::nullopt);
    EXPECT_EQ(first.records[0].outcome, std::nullopt);

    const HistoryContents contents = ReadHistory(path);
    ASSERT_EQ(contents.records.size(), 1u) << text;
    const HistoryRecord& r = contents.records[0];
    EXPECT_EQ(r.id, first.records[0].id);
    EXPECT_EQ(r.id.size(), 32u);
    EXPECT_EQ(r.outcome, "succeeded");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.end && *r.end >= r.start) << text;
    EXPECT_EQ(r.restarts, 1u);
    EXPECT_EQ(r.resent, 1u);
    EXPECT_EQ(r.device, rig.device.Scenario().path);
    EXPECT_EQ(r.vid, testing_support::DefaultVid());
    EXPECT_EQ(r.pid, testing_support::DefaultPid());
    EXPECT_EQ(r.tool, "travenquoridex-update 9.9.9");
    EXPECT_EQ(r.file, rig.dialog.UpdateFilePath());
    EXPECT_EQ(r.fileSha256, FileSha256(r.file));
    // The image's fingerprint is that of the bytes the device took.
    const auto accepted = rig.device.AcceptedBytes();
    EXPECT_EQ(r.imageSha256, Sha256Hex(accepted));
    EXPECT_EQ(r.bytes, image.size());
    EXPECT_EQ(r.records, 10u);
    EXPECT_EQ(r.lastLine, "The Target updates successfully!");
    EXPECT_FALSE(r.host.empty());

    // A second update is an attempt of its own.
    ASSERT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();
    const HistoryContents both = ReadHistory(path);
    ASSERT_EQ(both.records.size(), 2u);
    EXPECT_NE(both.records[1].id, r.id);
    EXPECT_EQ(both.records[1].restarts, 0u) << "the device is in its update mode already";
    // The device rejected record 2 once, in the first attempt: what an attempt sent again is
    // its own, not the dialog's count since it opened.
    EXPECT_EQ(both.records[1].resent, 0u);
}

// One attempt on a simulated device, into a history of its own: the rig, the run's outcome
// and the attempt as the history closed it.
struct OneAttempt {
    explicit OneAttempt(const std::string& scenario) : rig(Scenario(scenario)) {
        HistoryBook book(rig.dir.File("history.jsonl"), "travenquoridex-update 9.9.9",
                         [](const std::string& file, const std::string& reason) {
                             ADD_FAILURE() << file << ": " << reason;
                         });
        AttemptHistory attempts(book);
        rig.dialog.SetAttemptObserver(&attempts);
        rig.Start();
        image = rig.ChooseImage(PackRecords(testing_support::Firmware(180), 60));
        outcome = rig.Update();
        rig.dialog.SetAttemptObserver(nullptr);
        const HistoryContents contents = ReadHistory(rig.dir.File("history.jsonl"));
        EXPECT_EQ(contents.records.size(), 1u) << rig.Transcript();
        if (!contents.records.empty()) record = contents.records.back();
    }

    SimRig rig;
    std::vector<std::uint8_t> image;  // three records of 64 bytes
    UpdateOutcome outcome = UpdateOutcome::None;
    HistoryRecord record;
};

// What an attempt sent again counts each record once per time it went out again, whether its
// answer was a rejection or never came.
struct ResentCase {
    const char* name;
    const char* scenario;
    std::uint32_t resent;
};

void PrintTo(const ResentCase& c, std::ostream* os) {
    *os << c.name;
}

class AttemptResent : public ::testing::TestWithParam<ResentCase> {};

TEST_P(AttemptResent, CountsEachRecordSentAgainOnce) {
    const ResentCase& c = GetParam();
    OneAttempt attempt(c.scenario);
    ASSERT_EQ(attempt.outcome, UpdateOutcome::Succeeded) << attempt.rig.Transcript();
    EXPECT_EQ(attempt.rig.device.AcceptedBytes(), attempt.image);
    EXPECT_EQ(attempt.record.resent, c.resent) << attempt.rig.Transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AttemptResent,
    ::testing::Values(
        ResentCase{"NothingAgain", "update-mode\n", 0},
        ResentCase{"AfterSilence", "update-mode\nsilence record 2\n", 1},
        ResentCase{"AfterRejection", "update-mode\nstatus 32 record 2\n", 1},
        ResentCase{"SilenceThenRejectionOfOneRecord",
                   "update-mode\nsilence record 2 attempt 1\nstatus 32 record 2 attempt 2\n", 2},
        ResentCase{"RejectionThenSilencesOfOneRecord",
                   "update-mode\nstatus 33 record 3 attempt 1\nsilence record 3 attempt 2-3\n", 3},
        ResentCase{"SilenceAndRejectionOfTwoRecords",
                   "update-mode\nsilence record 1\nstatus 37 record 3\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// How an attempt that failed on the device ends in the history: the outcome words and exit
// status the command line gives it, the device it failed on and the log's last line.
struct EndCase {
    const char* name;
    const char* scenario;
    UpdateOutcome outcome;
    const char* words;
    int exit;
    bool deviceKnown;
    const char* lastLine;
    std::uint32_t resent;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class AttemptEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(AttemptEnd, FailedAttemptEndsWithItsOutcome) {
    const EndCase& c = GetParam();
    OneAttempt attempt(c.scenario);
    ASSERT_EQ(attempt.outcome, c.outcome) << attempt.rig.Transcript();
    const HistoryRecord& r = attempt.record;
    EXPECT_TRUE(r.end && *r.end >= r.start);
    EXPECT_EQ(r.outcome, c.words);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(r.lastLine, c.lastLine);
    EXPECT_EQ(r.resent, c.resent);
    EXPECT_EQ(r.restarts, 0u);
    if (c.deviceKnown) {
        EXPECT_EQ(r.device, attempt.rig.device.Scenario().path);
        EXPECT_EQ(r.vid, testing_support::DefaultVid());
        EXPECT_EQ(r.pid, testing_support::DefaultPid());
    } else {
        EXPECT_EQ(r.device, std::nullopt);
    }
    // What the attempt was to write is known whatever became of it.
    EXPECT_EQ(r.bytes, attempt.image.size());
    EXPECT_EQ(r.records, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AttemptEnd,
    ::testing::Values(EndCase{"Rejected", "update-mode\nstatus 32 record 2 attempt 1-5\n",
                              UpdateOutcome::Rejected, "rejected", 71, true, "Error in updating!",
                              4},
                      EndCase{"SilentDevice", "silent\n", UpdateOutcome::NoResponse, "no-response",
                              70, true, "Error: The update device has no response!", 0},
                      EndCase{"SilentMidTransfer", "update-mode\nsilence record 3 attempt 1-20\n",
                              UpdateOutcome::Unresponsive, "unresponsive", 70, true,
                              "Error: The update device doesn't respond!", 19},
                      EndCase{"NoDevice", "absent\n", UpdateOutcome::NoDevice, "no-device", 69,
                              false, "Error: Can't find the fit device to update!", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The device never comes back and the user closes the window: the attempt ends then, as the
// command line ends it when its wait runs out, in the user's own history.
TEST(WindowHistory, AnAttemptLeftWaitingEndsWhenTheWindowCloses) {
    const std::string path = DefaultHistoryPath();
    ASSERT_FALSE(path.empty());
    const std::size_t before = ReadHistory(path).records.size();
    SimRig rig(Scenario("restart 50\nnever-back\n"));
    {
        const WindowHistory history(rig.dialog, "travenquoridex-update 9.9.9");
        rig.Start();
        rig.ChooseImage(PackRecords(testing_support::Firmware(120), 60));
        ASSERT_EQ(rig.Update(std::chrono::milliseconds(500)), UpdateOutcome::RestartPending);
        const HistoryContents open = ReadHistory(path);
        ASSERT_EQ(open.records.size(), before + 1);
        EXPECT_EQ(open.records.back().end, std::nullopt);
    }
    const HistoryContents contents = ReadHistory(path);
    ASSERT_EQ(contents.records.size(), before + 1);
    const HistoryRecord& r = contents.records.back();
    EXPECT_EQ(r.outcome, "restart-pending");
    EXPECT_EQ(r.exit, 72);
    EXPECT_EQ(r.restarts, 1u);
    EXPECT_EQ(r.lastLine, "Wait for the Update Device to restart...");
}

}  // namespace
