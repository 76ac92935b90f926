// The hidapi + udev platform: the pure parts by tables, the rest as far as this machine has
// HID devices.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "SimFixture.h"
#include "device/hidapi/HidPaths.h"
#include "device/hidapi/HidapiPlatform.h"

namespace {

TEST(StablePath, FollowsTheUsbInterfaceNotTheHidrawNode) {
    struct Case {
        const char* name;
        const char* devpath;
        const char* devnode;
        const char* path;
    };
    const char* kUsb = "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/";
    for (const Case& c : {
             Case{"first enumeration",
                  "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:F7E1:7D1E.0005/"
                  "hidraw/hidraw3",
                  "/dev/hidraw3", "usb-1-1.4:1.0"},
             Case{"after the restart: new HID instance and node, same port",
                  "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:F7E1:7D1E.0009/"
                  "hidraw/hidraw7",
                  "/dev/hidraw7", "usb-1-1.4:1.0"},
             Case{"second interface of the same device",
                  "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.1/0003:F7E1:7D1E.0006/"
                  "hidraw/hidraw4",
                  "/dev/hidraw4", "usb-1-1.4:1.1"},
             Case{"behind two hubs on bus 3",
                  "/devices/pci0000:00/0000:00:1d.0/usb3/3-2/3-2.1/3-2.1.4/3-2.1.4:1.2/"
                  "0003:1234:5678.0001/hidraw/hidraw0",
                  "/dev/hidraw0", "usb-3-2.1.4:1.2"},
             Case{"root-port device",
                  "/devices/pci0000:00/0000:00:14.0/usb2/2-7/2-7:1.0/0003:046D:C52B.0002/hidraw/"
                  "hidraw1",
                  "/dev/hidraw1", "usb-2-7:1.0"},
             Case{"Bluetooth: no USB interface, the node stays",
                  "/devices/virtual/misc/uhid/0005:046D:B01F.0003/hidraw/hidraw2", "/dev/hidraw2",
                  "/dev/hidraw2"},
             Case{"removal event without a node",
                  "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:F7E1:7D1E.000A/hidraw/"
                  "hidraw9",
                  "", "usb-1-1:1.0"},
         }) {
        EXPECT_EQ(StablePathFromDevpath(c.devpath, c.devnode), c.path) << c.name;
    }
    (void)kUsb;
}

TEST(InputReport, HandedUpAs65BytesWithTheReportIdFirst) {
    Report out;
    std::vector<std::uint8_t> unnumbered(64);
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
    EXPECT_EQ(out[4], 0);

    std::vector<std::uint8_t> numbered = {0x02, 0x10, 0x20};
    ASSERT_EQ(NormaliseInputReport(numbered, true, out), 65u);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[2], 0x20);

    EXPECT_EQ(NormaliseInputReport({}, false, out), 0u);
}

TEST(OutputReport, GoesToHidrawWholeWithItsReportId) {
    Report report{};
    report[1] = FRAME_COMMAND;
    const auto bytes = OutputReportForHidraw(report);
    EXPECT_EQ(bytes.size(), 65u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], FRAME_COMMAND);
}

TEST(ReportDescriptor, ReportIdItemsAreFoundAndDataBytesAreNot) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        bool ids;
    };
    for (const Case& c : {
             Case{"vendor page, 64-byte reports, no IDs",
                  {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                   0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                   0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0},
                  false},
             Case{"with a Report ID",
                  {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0xC0},
                  true},
             Case{"0x85 only as the data of another item",
                  {0x26, 0x85, 0x00, 0x16, 0x85, 0x85},
                  false},
             Case{"long item holding 0x85", {0xFE, 0x02, 0x10, 0x85, 0x85, 0xC0}, false},
             Case{"empty", {}, false},
         }) {
        EXPECT_EQ(DescriptorUsesReportIds(c.descriptor), c.ids) << c.name;
    }
}

TEST(PlatformErrors, KeepTheirCodeAndText) {
    struct Case {
        int code;
        HidError::Kind kind;
    };
    for (const Case& c :
         {Case{ENODEV, HidError::Kind::Gone}, Case{ENOENT, HidError::Kind::Gone},
          Case{EACCES, HidError::Kind::Access}, Case{EPERM, HidError::Kind::Access},
          Case{ENOSYS, HidError::Kind::Unsupported}, Case{EOPNOTSUPP, HidError::Kind::Unsupported},
          Case{EIO, HidError::Kind::Other}, Case{EPIPE, HidError::Kind::Other}}) {
        const HidError e = HidErrorFromErrno(c.code);
        EXPECT_EQ(e.kind, c.kind) << c.code;
        EXPECT_EQ(e.code, c.code);
        EXPECT_FALSE(e.text.empty());
        EXPECT_TRUE(static_cast<bool>(e));
    }
    EXPECT_FALSE(static_cast<bool>(HidError{}));
}

// On a machine without the device (this one, CI) the real platform finds nothing and says so.
TEST(RealPlatform, WithoutTheDeviceTheToolLogsDisconnected) {
    HidapiPlatform platform;
    for (const HidInterfaceInfo& info : platform.Enumerate()) {
        if (info.vendorId == testing_support::DefaultVid() &&
            info.productId == testing_support::DefaultPid()) {
            GTEST_SKIP() << "a TRAVENQUORIDEX device is attached: " << info.path;
        }
    }
    CMyUsbHidTestAppDlg dialog(platform);
    dialog.RunStartUpSequence();
    EXPECT_EQ(testing_support::LogLines(dialog.LogText()), QStringList{"Device Disconnected."});
    EXPECT_EQ(g_bDeviceFound.load(), 0);
}

// Needs a TRAVENQUORIDEX device and access to it (see the README's udev rule).
TEST(RealPlatform, HardwareAnswersTheVersionQuery) {
    if (std::getenv("TQ_HARDWARE") == nullptr) {
        GTEST_SKIP() << "plug in a TRAVENQUORIDEX device, install the udev rule and run with "
                        "TQ_HARDWARE=1 to talk to real hardware";
    }
    HidapiPlatform platform;
    CMyUsbHidTestAppDlg dialog(platform);
    dialog.RunStartUpSequence();
    EXPECT_EQ(testing_support::LogLines(dialog.LogText()),
              (QStringList{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
    dialog.CloseDevice();
}

}  // namespace
