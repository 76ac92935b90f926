// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of the update procedure, through the dialog, against the simulated device.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::CountOf;
using testing_support::Firmware;
using testing_support::SimRig;
using Lines = std::vector<std::string>;

using Fault = SimRecordFault;

const std::string kFound = "Found the TRAVENQUORIDEX Device.";
const std::string kOpen = "The Update Device is Open successfully!";
const std::string kDownloading = "Downloading...";
const std::string kDone = "The Target updates successfully!";
const std::string kCrc = "Error: The CRC of the download file is error!";
const std::string kDamaged = "Error: The download file has been damaged!";
const std::string kRejected = "Error in updating!";
const std::string kSilent = "Error: The update device doesn't respond!";

std::vector<Fault> Repeat(Fault::Kind kind, int value, std::uint32_t record,
                          std::uint32_t fromAttempt, std::uint32_t count) {
    std::vector<Fault> faults;
    for (std::uint32_t a = fromAttempt; a < fromAttempt + count; ++a)
        faults.push_back({record, a, kind, value});
    return faults;
}

std::vector<Fault> Join(std::vector<Fault> a, const std::vector<Fault>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RunCase {
    const char* name;
    SimScenario scenario;
    Lines lines;  // the log after the file was chosen, time stamps removed
    UpdateOutcome outcome;
    bool deviceHoldsFile;  // the device's accepted bytes equal the image
    bool progressShown;
    // How long a restart may take to come back.
    std::chrono::milliseconds restartWait = testing_support::kRestartWait;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

SimScenario InUpdateMode(std::vector<Fault> faults = {}) {
    SimScenario s;
    s.startInUpdateMode = true;
    s.recordFaults = std::move(faults);
    return s;
}

class UpdateRun : public ::testing::TestWithParam<RunCase> {};

// Three records of 64 bytes: each goes out as a block of 62 and a block of 2.
TEST_P(UpdateRun, LogOutcomeAndDeviceBytes) {
    const RunCase& c = GetParam();
    SimRig rig(c.scenario);
    rig.Start();
    const auto image = rig.ChooseImage(PackRecords(Firmware(180), 60));
    EXPECT_EQ(rig.Update(c.restartWait), c.outcome) << rig.Transcript();
    EXPECT_EQ(rig.LinesSinceOpen(), c.lines) << rig.Transcript();
    if (c.deviceHoldsFile) {
        EXPECT_EQ(rig.device.AcceptedBytes(), image) << rig.Transcript();
    }
    EXPECT_EQ(rig.dialog.m_progress.IsWindowVisible(), c.progressShown);
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 0)
        << "every end after the search closes the device";
    EXPECT_EQ(rig.device.OpenHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, UpdateRun,
    ::testing::Values(
        RunCase{"EndOfImage", InUpdateMode(), {kFound, kOpen, kDownloading, kDone},
                UpdateOutcome::Succeeded, true, true},
        RunCase{"RestartThenResume",
                {},
                {kFound, "Wait for the Update Device to restart...", kFound, kOpen, kDownloading, kDone},
                UpdateOutcome::Succeeded, true, true},
        RunCase{"CompletionStatusOnLastRecord",
                [] {
                    SimScenario s = InUpdateMode();
                    s.completeAfterRecord = 3;
                    return s;
                }(),
                {kFound, kOpen, kDownloading, "Update successfully!",
                 "The device is restarting, please wait!"},
                UpdateOutcome::Completed, true, true},
        RunCase{"CompletionStatusEndsEarly",
                [] {
                    SimScenario s = InUpdateMode();
                    s.completeAfterRecord = 1;
                    return s;
                }(),
                {kFound, kOpen, kDownloading, "Update successfully!",
                 "The device is restarting, please wait!"},
                UpdateOutcome::Completed, false, true},
        RunCase{"CrcErrorThenAccepted", InUpdateMode({{2, 1, Fault::Kind::Status, 32}}),
                {kFound, kOpen, kDownloading, kCrc, kDone}, UpdateOutcome::Succeeded, true, true},
        RunCase{"DamagedBothCodes",
                InUpdateMode({{1, 1, Fault::Kind::Status, 33}, {1, 2, Fault::Kind::Status, 34}}),
                {kFound, kOpen, kDownloading, kDamaged, kDamaged, kDone}, UpdateOutcome::Succeeded,
                true, true},
        RunCase{"VerifyAndEraseErrors",
                InUpdateMode({{3, 1, Fault::Kind::Status, 36}, {3, 2, Fault::Kind::Status, 37}}),
                {kFound, kOpen, kDownloading, "Error: The download file verifies error!",
                 "Error: The device erases error!", kDone},
                UpdateOutcome::Succeeded, true, true},
        RunCase{"UnknownStatusResendsSilently", InUpdateMode({{1, 1, Fault::Kind::Status, 35}}),
                {kFound, kOpen, kDownloading, kDone}, UpdateOutcome::Succeeded, true, true},
        RunCase{"FifthRejectionEnds", InUpdateMode(Repeat(Fault::Kind::Status, 32, 2, 1, 5)),
                {kFound, kOpen, kDownloading, kCrc, kCrc, kCrc, kCrc, kRejected},
                UpdateOutcome::Rejected, false, false},
        RunCase{"TwentiethSilenceEnds", InUpdateMode(Repeat(Fault::Kind::Silence, 0, 1, 1, 20)),
                {kFound, kOpen, kDownloading, kSilent}, UpdateOutcome::Unresponsive, false, false},
        RunCase{"NineteenSilencesThenAccepted",
                InUpdateMode(Repeat(Fault::Kind::Silence, 0, 1, 1, 19)),
                {kFound, kOpen, kDownloading, kDone}, UpdateOutcome::Succeeded, true, true},
        RunCase{"ThreeSilencesThenTwoRejections",
                InUpdateMode(Join(Repeat(Fault::Kind::Silence, 0, 1, 1, 3),
                                  Repeat(Fault::Kind::Status, 32, 1, 4, 2))),
                {kFound, kOpen, kDownloading, kCrc, kRejected}, UpdateOutcome::Rejected, false, false},
        RunCase{"CompletionOnFifthFailureIsAFailure",
                InUpdateMode(Join(Repeat(Fault::Kind::Silence, 0, 1, 1, 4),
                                  {{1, 5, Fault::Kind::Status, 119}})),
                {kFound, kOpen, kDownloading, kRejected}, UpdateOutcome::Rejected, false, false},
        RunCase{"CountResetsAfterEachAcceptedRecord",
                InUpdateMode(Join(Repeat(Fault::Kind::Status, 32, 1, 1, 4),
                                  Repeat(Fault::Kind::Status, 32, 2, 1, 4))),
                {kFound, kOpen, kDownloading, kCrc, kCrc, kCrc, kCrc, kCrc, kCrc, kCrc, kCrc, kDone},
                UpdateOutcome::Succeeded, true, true},
        RunCase{"NoDevice",
                [] {
                    SimScenario s;
                    s.present = false;
                    return s;
                }(),
                {"Device Disconnected.", "Error: Can't find the fit device to update!"},
                UpdateOutcome::NoDevice, false, false},
        RunCase{"SilentDevice",
                [] {
                    SimScenario s;
                    s.silent = true;
                    return s;
                }(),
                {"Error: The update device has no response!"}, UpdateOutcome::NoResponse, false,
                false},
        RunCase{"ShortVersionAnswerGivesNoFoundLine",
                [] {
                    SimScenario s = InUpdateMode();
                    s.versionAnswerBytes = 23;
                    return s;
                }(),
                {kOpen, kDownloading, kDone}, UpdateOutcome::Succeeded, true, true},
        RunCase{"OneByteUpdateAnswerStartsTheTransferUnasked",
                [] {
                    SimScenario s = InUpdateMode();
                    s.updateAnswerBytes = 1;
                    return s;
                }(),
                {kFound, kDownloading, kDone}, UpdateOutcome::Succeeded, true, true},
        RunCase{"NeitherReply",
                [] {
                    // Ten bytes of the echo; the rest of the buffer still holds the version answer.
                    SimScenario s = InUpdateMode();
                    s.updateAnswerBytes = 10;
                    return s;
                }(),
                {kFound, "Error: Fail to Open the Update Device!"}, UpdateOutcome::OpenFailed, false,
                false},
        RunCase{"RestartThatNeverComesBack",
                [] {
                    SimScenario s;
                    s.comesBack = false;
                    return s;
                }(),
                {kFound, "Wait for the Update Device to restart..."}, UpdateOutcome::RestartPending,
                false, false, std::chrono::milliseconds(300)}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    std::string fileName;
    std::string text;
    std::string line;
    UpdateOutcome outcome;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateRunFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(UpdateRunFile, FileProblemsEndBeforeTheDeviceIsTouched) {
    const FileCase& c = GetParam();
    SimRig rig;
    rig.Start();
    const std::size_t reportsBefore = rig.device.OutputReports().size();
    rig.ChooseText(c.text, c.fileName);
    EXPECT_EQ(rig.Update(), c.outcome);
    EXPECT_EQ(rig.LinesSinceOpen(), Lines{c.line});
    EXPECT_EQ(rig.device.OutputReports().size(), reportsBefore) << "nothing sent";
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1) << "the open device stays open";
}

std::string TooLargeText() {
    std::string text;
    for (std::uint32_t i = 0; i <= kUpdateImageCapacity; ++i) text += "00";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UpdateRunFile,
    ::testing::Values(FileCase{"WrongName", "X_UH1.led", "00 02 00 00",
                               "Select the fix Update file!", UpdateOutcome::WrongName},
                      FileCase{"BadChecksum", "UH1_bad.led", "00 02 00 01",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"RecordPastTheEnd", "UH1_short.led", "00 09 01 02",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"TooLarge", "UH1_big.led", TooLargeText(),
                               "Error: The download file is too large!", UpdateOutcome::TooLarge},
                      // Nothing to write must not end as a success.
                      FileCase{"Empty", "UH1_empty.led", "", "Error: The download file is error!",
                               UpdateOutcome::BadFile},
                      // A whole record, then a character that stops the reading before more
                      // byte values: only part of the file would be written.
                      FileCase{"ReadingStopsBeforeTheEnd", "UH1_part.led",
                               "00 02 00 00 ; 00 02 00 00", "Error: The download file is error!",
                               UpdateOutcome::BadFile}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that would write nothing, or only the part before a stray character, are refused
// before the device search: with the device closed, not a single report goes out.
class RefusedFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(RefusedFile, NeverReachesTheDevice) {
    const FileCase& c = GetParam();
    SimRig rig(InUpdateMode());
    rig.Start();
    rig.dialog.CloseDevice();
    const std::size_t reportsBefore = rig.device.OutputReports().size();
    rig.ChooseText(c.text, c.fileName);
    EXPECT_EQ(rig.Update(), c.outcome);
    EXPECT_EQ(rig.LinesSinceOpen(), Lines{c.line}) << rig.Transcript();
    EXPECT_EQ(rig.device.OutputReports().size(), reportsBefore) << rig.Transcript();
    EXPECT_EQ(rig.device.DataBlocks(), 0u);
    EXPECT_EQ(rig.device.AcceptedBytes(), std::vector<std::uint8_t>{});
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 0) << "no search was made";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(FileCase{"Empty", "UH1_empty.led", "", "Error: The download file is error!",
                               UpdateOutcome::BadFile},
                      FileCase{"WhiteSpaceOnly", "UH1_blank.led", "  \r\n\t\r\n\r\n",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"ByteOrderMarkOnly", "UH1_bom.led", "\xEF\xBB\xBF",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"ByteOrderMarkAndWhiteSpace", "UH1_bom_blank.led",
                               "\xEF\xBB\xBF\r\n\r\n", "Error: The download file is error!",
                               UpdateOutcome::BadFile},
                      FileCase{"CommaAfterTheFirstRecord", "UH1_comma.led",
                               "00 05 01 02 03 FA FF , 00 03 80 80 FF\r\n",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"StrayCharacterOnALaterLine", "UH1_later.led",
                               "00 05 01 02 03 FA FF\r\n00 03 80 80 FF\r\nx\r\n00 02 00 00\r\n",
                               "Error: The download file is error!", UpdateOutcome::BadFile},
                      FileCase{"StopBeforeTheFirstValue", "UH1_first.led", "#00 05 01 02 03 FA FF",
                               "Error: The download file is error!", UpdateOutcome::BadFile}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that read whole by the two-digit rules go to the device exactly as they always did:
// the refusals of empty and cut-short files take nothing from them.
struct WholeFileCase {
    const char* name;
    std::string text;
};

void PrintTo(const WholeFileCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeFile : public ::testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFile, ReachesTheDeviceByteForByte) {
    // The two records of the worked example: 00 05 01 02 03 FA FF and 00 03 80 80 FF.
    const std::vector<std::uint8_t> image = {0x00, 0x05, 0x01, 0x02, 0x03, 0xFA,
                                             0xFF, 0x00, 0x03, 0x80, 0x80, 0xFF};
    SimRig rig(InUpdateMode());
    rig.Start();
    rig.ChooseText(GetParam().text);
    EXPECT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();
    EXPECT_EQ(rig.LinesSinceOpen(), (Lines{kFound, kOpen, kDownloading, kDone}));
    EXPECT_EQ(rig.device.AcceptedBytes(), image) << rig.Transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeFile,
    ::testing::Values(
        WholeFileCase{"Spaced", "00 05 01 02 03 FA FF 00 03 80 80 FF"},
        WholeFileCase{"RunTogether", "0005010203FAFF00038080FF"},
        WholeFileCase{"RunTogetherAcrossLines", "0005010203FAFF0003\n80 80 FF\n"},
        WholeFileCase{"CrLfTabsAndBlankLinesAtTheEnd",
                      "00\t05\r\n01 02 03\r\nFA FF\r\n00 03 80 80 FF\r\n\r\n\r\n"},
        WholeFileCase{"BlankLinesFirst", "\n\n   00 05 01 02 03 FA FF 00 03 80 80 FF"},
        WholeFileCase{"FormFeedsAndVerticalTabs", "\f00\v05 01 02 03 FA FF\f00 03 80 80 FF\v"},
        WholeFileCase{"LowerCase", "00 05 01 02 03 fa ff 00 03 80 80 ff"},
        WholeFileCase{"SingleDigits", "0 5 1 2 3 FA FF 0 3 80 80 FF"},
        // A third digit begins the next value.
        WholeFileCase{"ThreeDigitRunsSplitAfterTwo", "005 01 02 03 FA FF 003 80 80 FF"},
        // A sign takes one of the two characters; a negative value keeps its low eight bits.
        WholeFileCase{"Signs", "+0 05 01 02 03 -6 -1 00 03 80 80 -1"},
        // The reading ends at the semicolon, and no hexadecimal digit comes after it.
        WholeFileCase{"CommentWithoutDigitsAtTheEnd",
                      "00 05 01 02 03 FA FF 00 03 80 80 FF\n; This is it.\n"},
        // Only the mark is new: what follows it reads as it always did.
        WholeFileCase{"AfterAByteOrderMark",
                      "\xEF\xBB\xBF"
                      "00 05 01 02 03 FA FF\r\n00 03 80 80 FF\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateRunNoFile, NoFileChosenOrMissingFile) {
    SimRig rig;
    rig.Start();
    EXPECT_EQ(rig.Update(), UpdateOutcome::NoFile);
    rig.dialog.ChooseUpdateFile(rig.dir.File("UH1_missing.led"));
    EXPECT_EQ(rig.Update(), UpdateOutcome::NoFile);
    EXPECT_EQ(CountOf(rig.Lines(), "Select the Update file First!"), 2);
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
}

TEST(UpdateRunBlocks, RecordsGoOutByteForByteInBlocksOf62) {
    SimRig rig(InUpdateMode());
    rig.Start();
    // Records of 7, 124 and 130 bytes.
    const auto image = rig.ChooseImage(testing_support::ThreeRecordImage(3));
    ASSERT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();
    std::vector<std::size_t> blockSizes;
    std::vector<std::uint8_t> sent;
    for (const Report& r : rig.device.OutputReports()) {
        if (r[1] != FRAME_DATA) continue;
        // The record's own length tells where each block's payload ends.
        const std::size_t recordLeft = [&] {
            std::size_t at = 0;
            while (at + ((image[at] << 8 | image[at + 1]) + 2) <= sent.size())
                at += (image[at] << 8 | image[at + 1]) + 2;
            return at + ((image[at] << 8 | image[at + 1]) + 2) - sent.size();
        }();
        const std::size_t n = std::min<std::size_t>(62, recordLeft);
        blockSizes.push_back(n);
        sent.insert(sent.end(), r.begin() + 2, r.begin() + 2 + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(r[2 + n], FRAME_END);
    }
    EXPECT_EQ(blockSizes, (std::vector<std::size_t>{7, 62, 62, 62, 62, 6}));
    EXPECT_EQ(sent, image);
}

// The bar shows the share of the image's bytes the device has accepted, so records of very
// different sizes move it by very different steps.
struct ProgressCase {
    const char* name;
    std::vector<std::size_t> recordData;  // the data bytes of each record, in order
    std::vector<std::string> texts;       // the bar's text while each record goes out
    std::vector<int> positions;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateRunProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(UpdateRunProgress, PercentOfBytesShownWhileEachRecordGoesOut) {
    const ProgressCase& c = GetParam();
    SimScenario s = InUpdateMode();
    // An answer 1 ms late needs at least one pause, where the spy below looks at the bar.
    s.answerLatencyMs = 1;
    SimRig rig(s);
    rig.Start();
    std::vector<std::uint8_t> image;
    for (const std::size_t data : c.recordData) {
        const auto record = PackRecords(Firmware(data, static_cast<std::uint32_t>(data)), data);
        image.insert(image.end(), record.begin(), record.end());
    }
    rig.ChooseImage(image);
    struct Spy : PollPause {
        Spy(PollPause& inner, const ProgressControl& bar) : inner(inner), bar(bar) {}
        void Pause(AnswerWait& wait) override {
            if (bar.IsWindowVisible() && (texts.empty() || texts.back() != bar.GetText())) {
                texts.push_back(bar.GetText());
                positions.push_back(bar.GetPos());
            }
            inner.Pause(wait);
        }
        PollPause& inner;
        const ProgressControl& bar;
        std::vector<std::string> texts;
        std::vector<int> positions;
    } spy(rig.device.Pause(), rig.dialog.m_progress);
    rig.dialog.SetPollPause(&spy);
    ASSERT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    EXPECT_EQ(spy.texts, c.texts);
    EXPECT_EQ(spy.positions, c.positions);
    EXPECT_EQ(rig.dialog.m_progress.GetText(), "100%");
    EXPECT_EQ(rig.dialog.m_progress.GetPos(), 100);
}

// A record takes its data and 4 bytes more (length and checksum); the percent is rounded down.
INSTANTIATE_TEST_SUITE_P(
    Records, UpdateRunProgress,
    ::testing::Values(
        // 100 + 100 bytes.
        ProgressCase{"TwoOfOneSize", {96, 96}, {"0%", "50%"}, {0, 50}},
        // 12 + 64 + 204 = 280 bytes: 12 of them before the second, 76 before the third.
        ProgressCase{"SmallFirst", {8, 60, 200}, {"0%", "4%", "27%"}, {0, 4, 27}},
        // 204 + 64 + 12: 204 before the second, 268 before the third.
        ProgressCase{"LargeFirst", {200, 60, 8}, {"0%", "72%", "95%"}, {0, 72, 95}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateRunLarge, FullImageArrivesIntactAfterRestart) {
    SimRig rig;
    rig.Start();
    // 2048 records of 64 bytes fill the image exactly.
    const auto image = rig.ChooseImage(PackRecords(Firmware(2048 * 60), 60));
    ASSERT_EQ(image.size(), kUpdateImageCapacity);
    EXPECT_EQ(rig.Update(), UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    EXPECT_EQ(rig.device.Restarts(), 1u);
}

TEST(UpdateRunNested, UpdateWhileRestartedDeviceIsPresentButNotOpen) {
    // The device restarted, but its arrival has not been handled: "Update" runs the search,
    // which resumes the update as a nested run; the outer run then finds no device open.
    SimScenario s;
    s.restartMs = 60000;
    SimRig rig(s);
    rig.Start();
    const auto image = rig.ChooseImage(PackRecords(Firmware(120), 60));
    rig.dialog.RunUpdate();
    ASSERT_EQ(int(rig.dialog.RestartPending()), 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.device.Restarts() == 1; }));
    rig.device.Plug(false);  // back in its update mode, but its arrival is not announced
    rig.dialog.RunUpdate();
    ASSERT_EQ(rig.outcomes.size(), 3u);
    EXPECT_EQ(rig.outcomes[1], UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.outcomes[2], UpdateOutcome::NoDevice);
    EXPECT_EQ(rig.LinesSinceOpen().back(), "Error: Can't find the fit device to update!");
    EXPECT_EQ(int(rig.dialog.RestartPending()), 0);
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
}

TEST(UpdateRunUnplug, UnplugMidTransferEndsWithTheSilenceLimit) {
    SimScenario s = InUpdateMode();
    s.unplugAfterBlock = 3;
    SimRig rig(s);
    rig.Start();
    const auto image = rig.ChooseImage(PackRecords(Firmware(180), 60));
    EXPECT_EQ(rig.Update(), UpdateOutcome::Unresponsive);
    const Lines lines = rig.LinesSinceOpen();
    EXPECT_EQ(lines.back(), kSilent);
    // Every later block is refused by the platform, with its code in the log.
    EXPECT_GE(CountOf(lines, "发送失败，错误代码：19"), 20);
    // The device kept the one record it took before it went.
    EXPECT_EQ(rig.device.AcceptedBytes(),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 64));
    // The removal is handled once the run is over.
    rig.RunUntil([&] { return rig.Lines().back() == "Device Disconnected."; },
                 std::chrono::seconds(2));
    EXPECT_EQ(rig.Lines().back(), "Device Disconnected.");
}

}  // namespace
