// SPDX-License-Identifier: GPL-3.0-or-later
// The replay's comparison of what the tool sends with what the capture holds, report by
// report: only the same bytes, of the same length, are followed; anything else stops the
// replay at that report, saying why.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "device/sim/ReplayDevice.h"
#include "tests/support/RigDispatcher.h"

namespace {

const std::string kPath = "usb-1-1.4:1.0";

// A command report of 65 bytes, report ID first.
std::vector<std::uint8_t> Command() {
    std::vector<std::uint8_t> report(65, 0);
    for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i * 3);
    return report;
}

const std::vector<std::uint8_t> kAnswer = {0x00, 0x5A, 0xA5, 0x77};

// One interface, one output report and its answer half a millisecond later.
Capture OneExchange() {
    Capture capture;
    CaptureEvent listed;
    listed.kind = CaptureEvent::Kind::Interfaces;
    listed.interfaces = {{kPath, 0xF7E1, 0x7D1E, 0x0100, "/dev/hidraw3", "", ""}};
    capture.events.push_back(listed);
    CaptureEvent out;
    out.kind = CaptureEvent::Kind::Out;
    out.us = 1000;
    out.path = kPath;
    out.number = 1;
    out.data = Command();
    capture.events.push_back(out);
    CaptureEvent in;
    in.kind = CaptureEvent::Kind::In;
    in.us = 1500;
    in.path = kPath;
    in.data = kAnswer;
    capture.events.push_back(in);
    return capture;
}

struct ReplayCase {
    const char* name;
    std::vector<std::vector<std::uint8_t>> sent;  // the tool's output reports, in order
    std::size_t followed;
    std::string stopped;  // empty: the replay goes on
};

void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> report, std::size_t at) {
    report[at] ^= 0x01;
    return report;
}

std::vector<std::uint8_t> Resized(std::size_t size) {
    std::vector<std::uint8_t> report = Command();
    report.resize(size, 0);
    return report;
}

class ReplayComparison : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayComparison, FollowsOnlyTheCapturedReport) {
    const ReplayCase& c = GetParam();
    testing_support::RigDispatcher dispatcher;
    ReplayDevice device(OneExchange(), dispatcher);
    bool stopSeen = false;
    device.OnStop([&] { stopSeen = true; });
    HidError error;
    const auto writer = device.Open(kPath, HidAccess::Write, error);
    ASSERT_TRUE(writer) << error.text;
    const auto reader = device.Open(kPath, HidAccess::Read, error);
    ASSERT_TRUE(reader) << error.text;

    HidError last;
    for (const auto& report : c.sent) last = writer->Write(report);
    EXPECT_EQ(device.Followed(), c.followed);
    EXPECT_EQ(device.Stopped(), c.stopped);
    // The stop reaches the dialog thread through the loop: it was posted before the write
    // returned, so one turn of the loop runs it.
    dispatcher.ProcessEvents(std::chrono::milliseconds(0));
    EXPECT_EQ(stopSeen, !c.stopped.empty());

    std::array<std::uint8_t, 65> buffer{};
    if (c.stopped.empty()) {
        EXPECT_FALSE(last) << last.text;
        // The captured answer comes back; the capture's half millisecond bounds the wait.
        const HidReadResult read = reader->Read(buffer, std::chrono::seconds(5));
        ASSERT_FALSE(read.error) << read.error.text;
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + read.count), kAnswer);
    } else {
        // The device is gone for the tool: the write fails, and no answer is waited for.
        EXPECT_EQ(last.kind, HidError::Kind::Gone);
        EXPECT_EQ(reader->Read(buffer, std::chrono::seconds(5)).error.kind, HidError::Kind::Gone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReplayComparison,
    ::testing::Values(
        ReplayCase{"SameBytes", {Command()}, 1, ""},
        ReplayCase{"FirstByteDiffers",
                   {Changed(Command(), 1)},
                   0,
                   "output report 1 differs from the capture (byte 1 is 02, the capture has 03)"},
        ReplayCase{"LastByteDiffers",
                   {Changed(Command(), 64)},
                   0,
                   "output report 1 differs from the capture (byte 64 is C1, the capture has C0)"},
        ReplayCase{"OneByteShorter",
                   {Resized(64)},
                   0,
                   "output report 1 differs from the capture (64 bytes, the capture has 65)"},
        ReplayCase{"OneByteLonger",
                   {Resized(66)},
                   0,
                   "output report 1 differs from the capture (66 bytes, the capture has 65)"},
        ReplayCase{"NothingSent",
                   {Resized(0)},
                   0,
                   "output report 1 differs from the capture (0 bytes, the capture has 65)"},
        ReplayCase{"MoreThanCaptured",
                   {Command(), Command()},
                   1,
                   "output report 2 is not in the capture, which ends after report 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
