// SPDX-License-Identifier: GPL-3.0-or-later
// Enumeration and paths through the real backend: the interface paths the tool derives from
// the kernel's device paths, numbered and unnumbered reports, other HID interfaces beside
// the target.

#include <gtest/gtest.h>

#include "tests/support/LogLines.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

struct PathCase {
    const char* name;
    const char* usbPath;  // below /devices
    const char* stablePath;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class UsbPathShapes : public testing::TestWithParam<PathCase> {};

// The path a device is listed under comes from its place on the bus, and the device found
// there answers through its node.
TEST_P(UsbPathShapes, AreListedByTheirPlaceOnTheBusAndAnswer) {
    UmockRig rig;
    EmulatedDevice& device = rig.Kernel().Add(TargetDevice({}, GetParam().usbPath));
    const auto listed = rig.Platform().Enumerate();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, GetParam().stablePath);
    EXPECT_EQ(listed[0].vendorId, kVendorId);
    EXPECT_EQ(listed[0].productId, kProductId);
    EXPECT_EQ(listed[0].version, 0x0100);
    EXPECT_EQ(device.StablePath(), GetParam().stablePath);

    rig.Start();
    EXPECT_TRUE(testing_support::Contains(rig.Lines(), "Found the TRAVENQUORIDEX Device."))
        << rig.Dialog().LogText();
    EXPECT_EQ(rig.Dialog().DevicePath(), GetParam().stablePath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UsbPathShapes,
    testing::Values(
        PathCase{"RootPort", "pci0000:00/0000:00:14.0/usb1/1-1", "usb-1-1:1.0"},
        PathCase{"BehindAHub", "pci0000:00/0000:00:14.0/usb1/1-1/1-1.4", "usb-1-1.4:1.0"},
        PathCase{"BehindTwoHubs", "pci0000:00/0000:00:14.0/usb3/3-2/3-2.1/3-2.1.4",
                 "usb-3-2.1.4:1.0"},
        PathCase{"TwoDigitBusAndPort", "pci0000:00/0000:00:1d.0/usb10/10-12", "usb-10-12:1.0"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace umock
