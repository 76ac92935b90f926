// SPDX-License-Identifier: GPL-3.0-or-later
// The hidapi + udev platform: the pure parts by tables, the rest as far as this machine has
// HID devices.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/PollDispatcher.h"
#include "device/hidapi/HidPaths.h"
#include "device/hidapi/HidapiPlatform.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimRig.h"

namespace {

// Checks the Linux HID layer at two levels. Table and example tests feed fixed paths, reports and
// descriptors to pure functions, so they give the same result on machines with or without a
// device. The last two tests build the real platform, a headless window and the dialog on one
// dispatcher, let OnShowWindow run the device search, and then read the outcome from the dialog's
// log. One of them expects no matching device and the other needs one, so each skips itself when
// its condition is not met.
struct PathCase {
    const char* name;
    const char* devpath;
    const char* devnode;
    const char* path;
};

// GoogleTest finds this overload by argument type and shows the case name in a failure instead of
// a raw dump of the struct.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class StablePath : public ::testing::TestWithParam<PathCase> {};

// The expected path is the USB interface's folder name with "usb-" in front:
// ".../1-1.4/1-1.4:1.0/0003:..." gives "usb-1-1.4:1.0". The device node counts only where there is
// no such folder, so an empty node does no harm on a removal event.
TEST_P(StablePath, FollowsTheUsbInterfaceNotTheHidrawNode) {
    const PathCase& c = GetParam();
    EXPECT_EQ(StablePathFromDevpath(c.devpath, c.devnode), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Devpaths, StablePath,
    ::testing::Values(
        PathCase{"FirstEnumeration",
                 "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:F7E1:7D1E.0005/"
                 "hidraw/hidraw3",
                 "/dev/hidraw3", "usb-1-1.4:1.0"},
        // After the restart: a new HID instance and node on the same port.
        PathCase{"AfterTheRestart",
                 "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:F7E1:7D1E.0009/"
                 "hidraw/hidraw7",
                 "/dev/hidraw7", "usb-1-1.4:1.0"},
        PathCase{"SecondInterfaceOfTheSameDevice",
                 "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.1/0003:F7E1:7D1E.0006/"
                 "hidraw/hidraw4",
                 "/dev/hidraw4", "usb-1-1.4:1.1"},
        PathCase{"BehindTwoHubsOnBus3",
                 "/devices/pci0000:00/0000:00:1d.0/usb3/3-2/3-2.1/3-2.1.4/3-2.1.4:1.2/"
                 "0003:1234:5678.0001/hidraw/hidraw0",
                 "/dev/hidraw0", "usb-3-2.1.4:1.2"},
        PathCase{"RootPortDevice",
                 "/devices/pci0000:00/0000:00:14.0/usb2/2-7/2-7:1.0/0003:046D:C52B.0002/hidraw/"
                 "hidraw1",
                 "/dev/hidraw1", "usb-2-7:1.0"},
        // Bluetooth: no USB interface, the node stays.
        PathCase{"BluetoothKeepsTheNode",
                 "/devices/virtual/misc/uhid/0005:046D:B01F.0003/hidraw/hidraw2", "/dev/hidraw2",
                 "/dev/hidraw2"},
        PathCase{"RemovalEventWithoutANode",
                 "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:F7E1:7D1E.000A/hidraw/"
                 "hidraw9",
                 "", "usb-1-1:1.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A read without report ids moves up by one to make room for a zero id: 64 bytes fill out[1] to
// out[64].
TEST(InputReport, HandedUpAs65BytesWithTheReportIdFirst) {
    Report out;
    std::vector<std::uint8_t> unnumbered(64);
    // Values 1 to 64 differ from each other and from zero, so a shift by one place or a lost byte
    // shows.
    for (std::size_t i = 0; i < unnumbered.size(); ++i)
        unnumbered[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_EQ(NormaliseInputReport(unnumbered, false, out), 65u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[64], 64);

    // A shorter read still makes a whole report: the rest is zero.
    ASSERT_EQ(NormaliseInputReport(std::vector<std::uint8_t>{0x5A, 0xA5, 0x1A}, false, out), 65u);
    EXPECT_EQ(out[1], 0x5A);
    EXPECT_EQ(out[3], 0x1A);
    // The previous call left 4 here, so zero proves that the tail is cleared and not carried over
    // in the reused buffer.
    EXPECT_EQ(out[4], 0);

    // With numbered reports the first byte read is already the id, so nothing shifts and 0x20
    // stays at index 2.
    std::vector<std::uint8_t> numbered = {0x02, 0x10, 0x20};
    ASSERT_EQ(NormaliseInputReport(numbered, true, out), 65u);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[2], 0x20);

    // An empty read yields length 0, not a report of 65 zeros.
    EXPECT_EQ(NormaliseInputReport({}, false, out), 0u);
}

TEST(OutputReport, GoesToHidrawWholeWithItsReportId) {
    // Zeroed at the start, so byte 0 is the id 0 that hidraw expects in front of an unnumbered
    // report.
    Report report{};
    report[1] = FRAME_COMMAND;
    const auto bytes = OutputReportForHidraw(report);
    EXPECT_EQ(bytes.size(), 65u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], FRAME_COMMAND);
}

struct DescriptorCase {
    const char* name;
    std::vector<std::uint8_t> descriptor;
    // The expected answer: whether the descriptor contains a Report ID item.
    bool ids;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptor, ReportIdItemsAreFoundAndDataBytesAreNot) {
    EXPECT_EQ(DescriptorUsesReportIds(GetParam().descriptor), GetParam().ids);
}

// A plain search for 0x85 would fail here; the items have to be walked by their lengths. In {26 85
// 00 16 85 85}, 0x26 and 0x16 each take two data bytes, so both are stepped over and no Report ID
// item is met.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReportDescriptor,
    ::testing::Values(
        DescriptorCase{
            "VendorPage64ByteReportsNoIds",
            {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
             0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0},
            false},
        DescriptorCase{
            "WithAReportId", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0xC0}, true},
        DescriptorCase{
            "Only0x85AsTheDataOfAnotherItem", {0x26, 0x85, 0x00, 0x16, 0x85, 0x85}, false},
        DescriptorCase{"LongItemHolding0x85", {0xFE, 0x02, 0x10, 0x85, 0x85, 0xC0}, false},
        DescriptorCase{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The kinds of platform errors are tested through what the user sees of them: the log lines
// of a failed write and the wait it ends (TransportTest.cpp), the command line's report of a
// failed open (CliTest.cpp).

TEST(PlatformErrorNone, IsNoFailure) {
    EXPECT_FALSE(static_cast<bool>(HidError{}));
}

// On a machine without the device (this one, CI) the real platform finds nothing and says so.
TEST(RealPlatform, WithoutTheDeviceTheToolLogsDisconnected) {
    // Declared first because the platform and the dialog are built on it; locals are destroyed in
    // reverse order, so it outlives both.
    PollDispatcher dispatcher;
    HidapiPlatform platform(dispatcher);
    for (const HidInterfaceInfo& info : platform.Enumerate()) {
        // An attached device would make the expected log wrong, so the test skips; other HID
        // devices don't matter.
        if (info.vendorId == testing_support::DefaultVid() &&
            info.productId == testing_support::DefaultPid()) {
            GTEST_SKIP() << "a TRAVENQUORIDEX device is attached: " << info.path;
        }
    }
    HeadlessWindow window;
    CMyUsbHidTestAppDlg dialog(platform, dispatcher, window);
    dialog.OnShowWindow();
    // The whole log is compared, so one extra line fails too.
    EXPECT_EQ(testing_support::LogLines(dialog.LogEntries()),
              std::vector<std::string>{"Device Disconnected."});
    EXPECT_EQ(dialog.Transport().DeviceFound(), 0);
}

// Needs a TRAVENQUORIDEX device and access to it (see the README's udev rule).
TEST(RealPlatform, HardwareAnswersTheVersionQuery) {
    // Only the variable's presence counts; TQ_HARDWARE=0 also runs the test.
    if (std::getenv("TQ_HARDWARE") == nullptr) {
        GTEST_SKIP() << "plug in a TRAVENQUORIDEX device, install the udev rule and run with "
                        "TQ_HARDWARE=1 to talk to real hardware";
    }
    PollDispatcher dispatcher;
    HidapiPlatform platform(dispatcher);
    HeadlessWindow window;
    CMyUsbHidTestAppDlg dialog(platform, dispatcher, window);
    dialog.OnShowWindow();
    // Nothing is pumped in between, so both lines must be logged, in this order, by the time
    // OnShowWindow returns. EXPECT rather than ASSERT lets a mismatch still reach CloseDevice.
    EXPECT_EQ(testing_support::LogLines(dialog.LogEntries()),
              (std::vector<std::string>{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
    dialog.CloseDevice();
}

}  // namespace
