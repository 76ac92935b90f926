// SPDX-License-Identifier: GPL-3.0-or-later
// Hot-plug through the udev monitor of the real backend, and the device among other HID
// interfaces: removal and arrival reach the dialog with the interface's stable path, whatever
// node the device comes back on.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

// Unplugged, the open device is closed and the log says so; plugged in again on a new node,
// it is found and asked for its version, as the window's notification handling does.
TEST(Hotplug, RemovalAndArrivalReachTheDialog) {
    UmockRig rig;
    EmulatedDevice& device = rig.Kernel().Add(TargetDevice());
    rig.Start();
    ASSERT_TRUE(rig.Dialog().DeviceOpen()) << rig.Dialog().LogText();
    const std::size_t before = rig.Lines().size();

    device.Unplug();
    ASSERT_TRUE(rig.ServeUntil([&] { return !rig.Dialog().DeviceOpen(); }))
        << rig.Dialog().LogText();
    EXPECT_EQ(Tail(rig.Lines(), before), std::vector<std::string>{"Device Disconnected."});

    device.Plug();
    ASSERT_TRUE(rig.ServeUntil([&] { return rig.Lines().size() >= before + 3; }))
        << rig.Dialog().LogText();
    EXPECT_EQ(Tail(rig.Lines(), before),
              (std::vector<std::string>{"Device Disconnected.", "Device Connected.",
                                        "Found the TRAVENQUORIDEX Device."}));
    EXPECT_TRUE(rig.Dialog().DeviceOpen());
    EXPECT_EQ(device.Nodes().size(), 2u);
    EXPECT_EQ(rig.Dialog().DevicePath(), device.StablePath());
}

// Another device's arrival and removal are none of the dialog's business. The target's own
// removal after them, on the same monitor, marks the point where they have been handled.
TEST(Hotplug, OtherDevicesComingAndGoingLeaveTheDialogAlone) {
    UmockRig rig;
    EmulatedDevice& target = rig.Kernel().Add(TargetDevice());
    rig.Start();
    const std::size_t before = rig.Lines().size();
    DeviceSetup other;
    other.vendorId = 0x046D;
    other.productId = 0xC077;
    other.usbPath = "pci0000:00/0000:00:14.0/usb1/1-2";
    EmulatedDevice& mouse = rig.Kernel().Add(other);
    mouse.Unplug();
    target.Unplug();
    ASSERT_TRUE(rig.ServeUntil([&] { return !rig.Dialog().DeviceOpen(); }))
        << rig.Dialog().LogText();
    EXPECT_EQ(Tail(rig.Lines(), before), std::vector<std::string>{"Device Disconnected."});
}

struct NeighbourCase {
    const char* name;
    int extraInterfaces;    // the target device's own other interfaces (a keyboard)
    bool otherDeviceFirst;  // another product on an earlier port
    bool bluetoothDevice;   // a HID device on no USB bus
    std::size_t listed;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.name;
}

class Neighbours : public testing::TestWithParam<NeighbourCase> {};

// Whatever else is plugged in, the tool opens the target's vendor interface and updates it.
TEST_P(Neighbours, LeaveTheTargetToBeFoundAndUpdated) {
    const NeighbourCase& c = GetParam();
    UmockRig rig;
    testing_support::TempDir dir;
    const auto image = MakeImage(6000);
    const std::string file = WriteUpdateFile(dir, image, c.name);
    if (c.otherDeviceFirst) {
        DeviceSetup other;
        other.vendorId = kVendorId;  // the same vendor, another product
        other.productId = 0x0001;
        other.usbPath = "pci0000:00/0000:00:14.0/usb1/1-1";
        rig.Kernel().Add(other);
    }
    if (c.bluetoothDevice) rig.Kernel().AddBluetoothHid(kVendorId, kProductId + 1);
    DeviceSetup setup = TargetDevice({}, "pci0000:00/0000:00:14.0/usb1/1-3");
    setup.extraInterfaces = c.extraInterfaces;
    EmulatedDevice& device = rig.Kernel().Add(setup);

    const auto listed = rig.Platform().Enumerate();
    EXPECT_EQ(listed.size(), c.listed);
    if (c.bluetoothDevice) {
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const HidInterfaceInfo& i) {
            return i.path.rfind("/dev/hidraw", 0) == 0;  // no bus place: its node
        }));
    }
    rig.Start();
    EXPECT_EQ(rig.Dialog().DevicePath(), device.StablePath());
    EXPECT_EQ(rig.Update(file), UpdateOutcome::Succeeded) << rig.Dialog().LogText();
    EXPECT_TRUE(setup.firmware->Written() == image);
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, Neighbours,
    testing::Values(NeighbourCase{"KeyboardInterfaceOfTheSameDevice", 1, false, false, 2},
                    NeighbourCase{"OtherProductOnAnEarlierPort", 0, true, false, 2},
                    NeighbourCase{"BluetoothDevice", 0, false, true, 2},
                    NeighbourCase{"AllOfThem", 2, true, true, 5}),
    [](const testing::TestParamInfo<NeighbourCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace umock
