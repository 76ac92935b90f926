// Finding, opening, losing and finding again the device.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <cctype>
#include <string>

#include "SimFixture.h"

namespace {

using testing_support::SimRig;

const QString kConnected = QStringLiteral("Device Connected.");
const QString kDisconnected = QStringLiteral("Device Disconnected.");
const QString kFound = QStringLiteral("Found the TRAVENQUORIDEX Device.");

struct HexCase {
    const char* text;
    int result;
    std::uint32_t value;  // what the variable holds afterwards (it starts at 0xBEEF)
    const char* fieldAfter;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IdentityField : public ::testing::TestWithParam<HexCase> {};

TEST_P(IdentityField, ParsesLikePercentX) {
    const HexCase& c = GetParam();
    SimRig rig;
    std::atomic<std::uint32_t> target{0xBEEF};
    QLineEdit* field = rig.dialog->IdentityField(IDC_PID);
    field->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(rig.dialog->ParseHexField(IDC_PID, QStringLiteral("warn"), &target), c.result);
    EXPECT_EQ(target.load(), c.value);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.fieldAfter));
    EXPECT_EQ(rig.messageBoxes.size(), c.result == 1 ? 0 : 1);
    if (c.result == 0) {
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IdentityField,
    ::testing::Values(HexCase{"1a4", 1, 0x1A4, "01A4"}, HexCase{"12G", 1, 0x12, "0012"},
                      HexCase{" 7", 1, 0x7, "0007"}, HexCase{"0x1F", 1, 0x1F, "001F"},
                      HexCase{"ABCD", 1, 0xABCD, "ABCD"}, HexCase{"12345", 0, 0xBEEF, "12345"},
                      HexCase{"xyz", 0, 0xBEEF, "xyz"}, HexCase{"", 0, 0xBEEF, ""},
                      HexCase{"   ", 0, 0xBEEF, "   "}));

TEST(Identity, BadFieldsWarnInOrderAndTheSearchKeepsTheStoredValues) {
    SimRig rig;
    rig.Start();  // the defaults are accepted and stored
    ASSERT_EQ(rig.Lines(), (QStringList{kConnected, kFound}));
    rig.dialog->CloseDevice();
    rig.dialog->IdentityField(IDC_VID)->setText("zzzzz");
    rig.dialog->IdentityField(IDC_PID)->setText("q");
    rig.dialog->IdentityField(IDC_PVN)->setText("");
    rig.dialog->FindDevice();
    EXPECT_EQ(rig.messageBoxes, (QStringList{"厂商ID(VID)输入格式错误。请重新输入。",
                                             "产品ID(PID)输入格式错误。请重新输入。",
                                             "产品版本号(PVN)输入格式错误。请重新输入。"}));
    EXPECT_EQ(rig.Lines().mid(2), (QStringList{kConnected, kFound}));
    EXPECT_EQ(g_nVersionNumber.load(), 0x0100u);
}

TEST(Search, SkipsOtherInterfacesAndOpensTheFirstMatch) {
    const std::uint16_t vid = testing_support::DefaultVid();
    const std::uint16_t pid = testing_support::DefaultPid();
    struct Case {
        const char* name;
        std::vector<SimOtherInterface> before;
        std::vector<SimOtherInterface> after;
        bool present;
        QStringList lines;
        QString pathAfter;
    };
    const SimOtherInterface otherPid{"usb-1-2:1.0", vid, static_cast<std::uint16_t>(pid ^ 1)};
    const SimOtherInterface otherVid{"usb-1-3:1.0", static_cast<std::uint16_t>(vid ^ 1), pid};
    const SimOtherInterface twin{"usb-1-4:1.0", vid, pid};
    for (const Case& c : {
             Case{"others around the device",
                  {otherPid, otherVid},
                  {otherPid},
                  true,
                  {kConnected, kFound},
                  "usb-sim-1-1:1.0"},
             Case{"a silent twin listed first",
                  {twin},
                  {},
                  true,
                  {kConnected, "Error: The update device has no response!"},
                  "usb-1-4:1.0"},
             Case{"device absent", {otherPid}, {otherVid}, false, {kDisconnected}, "usb-1-3:1.0"},
             Case{"nothing at all", {}, {}, false, {kDisconnected}, ""},
         }) {
        SimScenario s;
        s.before = c.before;
        s.after = c.after;
        s.present = c.present;
        SimRig rig(s);
        rig.Start();
        EXPECT_EQ(rig.Lines(), c.lines) << c.name;
        EXPECT_EQ(g_strDevicePath, c.pathAfter) << c.name;
        EXPECT_EQ(g_bDeviceFound.load(), c.present ? 1 : 0) << c.name;
    }
}

TEST(Hotplug, UnplugAndPlugBackWithThePathInOtherLetterCase) {
    SimScenario s;
    s.notifyUpperCasePath = true;
    SimRig rig(s);
    rig.Start();
    rig.device.Unplug();
    ASSERT_TRUE(testing_support::RunEventsUntil([&] { return rig.Lines().size() == 3; }));
    EXPECT_EQ(g_bDeviceFound.load(), 0);
    EXPECT_EQ(rig.device.OpenHandles(), 0u);
    rig.device.Plug();
    ASSERT_TRUE(testing_support::RunEventsUntil([&] { return rig.Lines().size() == 5; }));
    EXPECT_EQ(rig.Lines(), (QStringList{kConnected, kFound, kDisconnected, kConnected, kFound}));
    EXPECT_EQ(g_bDeviceFound.load(), 1);
}

TEST(Hotplug, EventsThatAreNotOursChangeNothing) {
    SimRig rig;
    rig.Start();
    const QString path = g_strDevicePath;
    EXPECT_TRUE(rig.dialog->OnDeviceChange(DBT_DEVICEARRIVAL, "usb-9-9:1.0"));
    EXPECT_TRUE(rig.dialog->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, "usb-9-9:1.0"));
    EXPECT_TRUE(rig.dialog->OnDeviceChange(0x0007, path));
    // A repeated arrival of the open device leaves it as it is.
    EXPECT_TRUE(rig.dialog->OnDeviceChange(DBT_DEVICEARRIVAL, path));
    EXPECT_EQ(rig.Lines(), (QStringList{kConnected, kFound}));
    EXPECT_EQ(g_bDeviceFound.load(), 1);
}

TEST(Hotplug, RemovalWithNothingOpenOnlyLogs) {
    SimRig rig;
    rig.Start();
    rig.dialog->CloseDevice();
    EXPECT_TRUE(rig.dialog->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, g_strDevicePath.toUpper()));
    EXPECT_EQ(rig.Lines(), (QStringList{kConnected, kFound, kDisconnected}));
    g_bRestartPending = 1;  // while a restart is awaited the removal is expected: no line
    EXPECT_TRUE(rig.dialog->OnDeviceChange(DBT_DEVICEREMOVECOMPLETE, g_strDevicePath));
    EXPECT_EQ(rig.Lines().size(), 3);
    g_bRestartPending = 0;
}

TEST(Hotplug, DeviceArrivingAfterAStartWithoutItIsFoundByTheNextUpdate) {
    SimScenario s;
    s.present = false;
    s.startInUpdateMode = true;
    s.after = {{"usb-2-1:1.0", 0x1234, 0x5678}};
    SimRig rig(s);
    rig.Start();
    rig.device.Plug();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.Lines(), QStringList{kDisconnected}) << "the stored path is another interface's";
    rig.ChooseImage(PackRecords(testing_support::Firmware(60), 60));
    EXPECT_EQ(rig.Update(), UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.LinesSinceOpen().first(), kConnected);
}

}  // namespace
