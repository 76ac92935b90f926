// SPDX-License-Identifier: GPL-3.0-or-later
// Report transport through the real backend: reports stay whole however they queue up,
// silence is no report, an answer counts inside the answer window and not after it, and a
// device pulled out under a read or a write is reported gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/CommandReport.h"
#include "tests/support/LogLines.h"
#include "tests/umockdev/UmockRig.h"
#include "tests/umockdev/WatchedPause.h"

namespace umock {
namespace {

using std::chrono::milliseconds;
using testing_support::Contains;

DeviceReport Numbered(std::uint8_t n) {
    DeviceReport r(kDeviceReportSize);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(n + i);
    return r;
}

struct QueueCase {
    const char* name;
    bool numberedReports;
    std::uint8_t expectedId;  // byte 0 as the tool sees it
};

void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

class QueuedReports : public testing::TestWithParam<QueueCase> {};

// Three reports waiting at once come out as three reads of one whole report each, in order,
// the report ID in front: what the kernel queued is not run together nor cut.
TEST_P(QueuedReports, ComeOutOneWholeReportPerRead) {
    UmockRig rig;
    DeviceSetup setup = TargetDevice();
    setup.numberedReports = GetParam().numberedReports;
    EmulatedDevice& device = rig.Kernel().Add(setup);
    rig.Platform().Enumerate();
    HidError error;
    auto handle = rig.Platform().Open(device.StablePath(), HidAccess::Read, error);
    ASSERT_TRUE(handle) << error.text;
    for (std::uint8_t n : {10, 20, 30}) device.SendInput(Numbered(n));
    for (std::uint8_t n : {10, 20, 30}) {
        Report got{};
        HidReadResult r;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (r.count == 0 && !r.error && std::chrono::steady_clock::now() < giveUp) {
            r = handle->Read(got, milliseconds(50));
        }
        ASSERT_EQ(r.count, kReportSize) << r.error.text;
        EXPECT_EQ(got[0], GetParam().expectedId);
        const DeviceReport sent = Numbered(n);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin() + 1)) << "report " << int(n);
    }
    // Nothing more is waiting: the next read is silence, not a stale report.
    Report rest{};
    const HidReadResult after = handle->Read(rest, milliseconds(50));
    EXPECT_EQ(after.count, 0u);
    EXPECT_FALSE(after.error) << after.error.text;
}

INSTANTIATE_TEST_SUITE_P(Reports, QueuedReports,
                         testing::Values(QueueCase{"Unnumbered", false, 0x00},
                                         QueueCase{"Numbered", true, 0x01}),
                         [](const testing::TestParamInfo<QueueCase>& info) {
                             return std::string(info.param.name);
                         });

struct AnswerCase {
    const char* name;
    FirmwareBehaviour behaviour;
    int answerAtPause;  // the device answers of its own accord as this pause begins; 0: not
    bool counts;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

FirmwareBehaviour AnswersAfter(int ms) {
    FirmwareBehaviour b;
    b.answerDelay = milliseconds(ms);
    return b;
}
FirmwareBehaviour Silent() {
    FirmwareBehaviour b;
    b.silent = true;
    return b;
}
FirmwareBehaviour LeavesCommandsToTheTest() {
    FirmwareBehaviour b;
    b.ignoresCommands = true;
    return b;
}

class VersionQuery : public testing::TestWithParam<AnswerCase> {};

// The first search's version query looks for its answer 250 times, each look waiting at most
// one tick of 15.625 ms for it: an answer within those looks counts, one that comes during
// the last of them or later, or none at all, is no answer. The looks are counted and their
// limits read through a watcher on the backend's own pause, so the bounds hold however long a
// look takes (a ThreadSanitizer build is slow); an answer after 3.7 s still counts, so no
// look waits less than its tick.
TEST_P(VersionQuery, CountsAnAnswerOnlyInsideTheWindow) {
    const AnswerCase& c = GetParam();
    constexpr int kLooks = 250;
    // One tick of the clock the tool was first written for, 1/64 s: the test's own figure,
    // not the tool's constant, so that a changed constant is seen.
    constexpr std::chrono::microseconds kTick{15625};
    UmockRig rig;
    EmulatedDevice& device = rig.Kernel().Add(TargetDevice(c.behaviour));
    WatchedPause pause(rig.Platform().Pause());
    rig.Dialog().SetPollPause(&pause);
    if (c.answerAtPause != 0) {
        pause.AtPause(c.answerAtPause, [&] { device.SendInput(Numbered(1)); });
    }
    rig.Start();

    const auto lines = rig.Lines();
    ASSERT_GE(lines.size(), 2u) << rig.Dialog().LogText();
    EXPECT_EQ(lines[0], "Device Connected.");
    EXPECT_EQ(lines[1], c.counts ? "Found the TRAVENQUORIDEX Device."
                                 : "Error: The update device has no response!");
    EXPECT_TRUE(rig.Dialog().DeviceOpen()) << "the device stays open either way";
    if (c.counts) {
        EXPECT_LT(pause.Pauses(), kLooks);
        EXPECT_GE(pause.Pauses(), c.answerAtPause) << "answered before it was sent";
    } else {
        EXPECT_EQ(pause.Pauses(), kLooks);
    }
    EXPECT_EQ(pause.Limits(), std::vector<std::chrono::microseconds>(
                                  static_cast<std::size_t>(pause.Pauses()), kTick))
        << "each look waits one tick at most";
    if (!c.counts && c.answerAtPause == 0) {
        // Nothing ends a pause early when nothing comes: each lasts its whole tick.
        EXPECT_GE(pause.Shortest(), kTick);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VersionQuery,
    testing::Values(
        AnswerCase{"AtOnce", {}, 0, true}, AnswerCase{"After3700ms", AnswersAfter(3700), 0, true},
        // Ten looks before the end: time enough for the report to come up through the node.
        AnswerCase{"DuringPause240", LeavesCommandsToTheTest(), 240, true},
        // Whenever it arrives, the last pause is followed by no look.
        AnswerCase{"DuringTheLastPause", LeavesCommandsToTheTest(), 250, false},
        AnswerCase{"Never", Silent(), 0, false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A read waiting on the node when the plug is pulled fails, and is reported gone once the
// node has gone: the transport's waiting command then ends at once.
TEST(UnplugDuringARead, IsReportedGone) {
    UmockRig rig;
    EmulatedDevice& device = rig.Kernel().Add(TargetDevice(Silent()));
    rig.Platform().Enumerate();
    HidError error;
    auto handle = rig.Platform().Open(device.StablePath(), HidAccess::Read, error);
    ASSERT_TRUE(handle) << error.text;
    std::atomic<bool> reading{false};
    HidError last;
    std::thread reader([&] {
        Report buffer{};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp) {
            reading = true;
            const HidReadResult r = handle->Read(buffer, milliseconds(10));
            if (r.error) last = r.error;
            if (r.error.kind == HidError::Kind::Gone) break;
            if (r.error) std::this_thread::yield();
        }
    });
    while (!reading) std::this_thread::yield();
    device.Unplug();
    reader.join();
    EXPECT_EQ(last.kind, HidError::Kind::Gone) << last.code << " " << last.text;
    EXPECT_EQ(last.where, device.Nodes().back());
}

// A write the device has not taken when the plug is pulled fails as gone; so does every
// write after it.
TEST(UnplugDuringAWrite, IsReportedGone) {
    UmockRig rig;
    DeviceSetup setup = TargetDevice();
    setup.holdsWrites = true;
    EmulatedDevice& device = rig.Kernel().Add(setup);
    rig.Platform().Enumerate();
    HidError error;
    auto handle = rig.Platform().Open(device.StablePath(), HidAccess::Write, error);
    ASSERT_TRUE(handle) << error.text;
    Report report{};
    FrameReport(report, g_GetVersionCommand, false);
    HidError during;
    std::thread writer([&] { during = handle->Write(report); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.HeldWrites() == 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    ASSERT_EQ(device.HeldWrites(), 1u);
    device.Unplug();
    writer.join();
    EXPECT_EQ(during.kind, HidError::Kind::Gone) << during.code << " " << during.text;
    const HidError after = handle->Write(report);
    EXPECT_EQ(after.kind, HidError::Kind::Gone) << after.code << " " << after.text;
}

// An interface without an interrupt OUT endpoint: the kernel's control-transfer fallback
// stalls, and the window says the device takes no output reports.
TEST(StalledOutputReport, SaysTheDeviceTakesNoOutputReports) {
    UmockRig rig;
    DeviceSetup setup = TargetDevice();
    setup.stallsOutputReports = true;
    rig.Kernel().Add(setup);
    rig.Start();
    const auto lines = rig.Lines();
    EXPECT_TRUE(Contains(lines, "发送失败，错误代码：32")) << rig.Dialog().LogText();
    EXPECT_TRUE(Contains(lines, "该设备不支持WriteFile函数。")) << rig.Dialog().LogText();
}

}  // namespace
}  // namespace umock
