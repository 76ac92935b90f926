// SPDX-License-Identifier: GPL-3.0-or-later
// Finding, opening, losing and finding again the device.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/sim/ScenarioFile.h"
#include "engine/UpdatePacker.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;
using Lines = std::vector<std::string>;

const std::string kConnected = "Device Connected.";
const std::string kDisconnected = "Device Disconnected.";
const std::string kFound = "Found the TRAVENQUORIDEX Device.";

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return s;
}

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
    std::uint32_t target = 0xBEEF;
    rig.window.SetDlgItemText(IDC_PID, c.text);
    EXPECT_EQ(rig.dialog.ParseHexField(IDC_PID, LogLine::BadProductId, &target), c.result);
    EXPECT_EQ(target, c.value);
    EXPECT_EQ(rig.window.GetDlgItemText(IDC_PID), c.fieldAfter);
    EXPECT_EQ(rig.messageBoxes,
              c.result == 1 ? Lines{} : Lines{"产品ID(PID)输入格式错误。请重新输入。"});
    // A refused text is handed back to the user to mend.
    EXPECT_EQ(rig.window.FocusedField(), c.result == 1 ? 0 : IDC_PID);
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
    ASSERT_EQ(rig.Lines(), (Lines{kConnected, kFound}));
    rig.dialog.CloseDevice();
    rig.window.SetDlgItemText(IDC_VID, "zzzzz");
    rig.window.SetDlgItemText(IDC_PID, "q");
    rig.window.SetDlgItemText(IDC_PVN, "");
    rig.dialog.FindDevice();
    EXPECT_EQ(rig.messageBoxes, (Lines{"厂商ID(VID)输入格式错误。请重新输入。",
                                       "产品ID(PID)输入格式错误。请重新输入。",
                                       "产品版本号(PVN)输入格式错误。请重新输入。"}));
    const Lines lines = rig.Lines();
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), (Lines{kConnected, kFound}));
    EXPECT_EQ(rig.dialog.VersionNumber(), 0x0100u);
}

struct SearchCase {
    const char* name;
    std::vector<SimOtherInterface> before;
    std::vector<SimOtherInterface> after;
    bool present;
    Lines lines;
    std::string pathAfter;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class Search : public ::testing::TestWithParam<SearchCase> {};

TEST_P(Search, SkipsOtherInterfacesAndOpensTheFirstMatch) {
    const SearchCase& c = GetParam();
    SimScenario s;
    s.before = c.before;
    s.after = c.after;
    s.present = c.present;
    SimRig rig(s);
    rig.Start();
    EXPECT_EQ(rig.Lines(), c.lines);
    EXPECT_EQ(rig.dialog.DevicePath(), c.pathAfter);
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), c.present ? 1 : 0);
}

const SimOtherInterface kOtherPid{"usb-1-2:1.0", testing_support::DefaultVid(),
                                  static_cast<std::uint16_t>(testing_support::DefaultPid() ^ 1)};
const SimOtherInterface kOtherVid{"usb-1-3:1.0",
                                  static_cast<std::uint16_t>(testing_support::DefaultVid() ^ 1),
                                  testing_support::DefaultPid()};
const SimOtherInterface kTwin{"usb-1-4:1.0", testing_support::DefaultVid(),
                              testing_support::DefaultPid()};

INSTANTIATE_TEST_SUITE_P(
    Interfaces, Search,
    ::testing::Values(
        SearchCase{"OthersAroundTheDevice",
                   {kOtherPid, kOtherVid},
                   {kOtherPid},
                   true,
                   {kConnected, kFound},
                   "usb-sim-1-1:1.0"},
        SearchCase{"ASilentTwinListedFirst",
                   {kTwin},
                   {},
                   true,
                   {kConnected, "Error: The update device has no response!"},
                   "usb-1-4:1.0"},
        SearchCase{"DeviceAbsent", {kOtherPid}, {kOtherVid}, false, {kDisconnected}, "usb-1-3:1.0"},
        SearchCase{"NothingAtAll", {}, {}, false, {kDisconnected}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The search and the update procedure ask the same question with different thresholds: the
// search takes more than 1 byte of answer for the device, the procedure more than 23.
struct VersionAnswerCase {
    std::size_t bytes;
    Lines startUp;  // the search at start-up
    Lines update;   // then an update, with the device already open
};

void PrintTo(const VersionAnswerCase& c, std::ostream* os) {
    *os << c.bytes << " bytes";
}

class VersionAnswerSize : public ::testing::TestWithParam<VersionAnswerCase> {};

TEST_P(VersionAnswerSize, SearchAndProcedureEachKeepTheirThreshold) {
    const VersionAnswerCase& c = GetParam();
    std::string error;
    const auto parsed =
        ParseScenario("update-mode\nversion-bytes " + std::to_string(c.bytes) + "\n", error);
    ASSERT_TRUE(parsed) << error;
    SimRig rig(parsed->scenario);
    rig.Start();
    EXPECT_EQ(rig.Lines(), c.startUp) << rig.Transcript();
    rig.ChooseImage(PackRecords(testing_support::Firmware(60), 60));
    rig.Update();
    EXPECT_EQ(rig.LinesSinceOpen(), c.update) << rig.Transcript();
}

const std::string kNoResponse = "Error: The update device has no response!";
const Lines kUpdated = {"The Update Device is Open successfully!", "Downloading...",
                        "The Target updates successfully!"};

Lines FoundThen(const Lines& rest) {
    Lines lines{kFound};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VersionAnswerSize,
    ::testing::Values(VersionAnswerCase{0, {kConnected, kNoResponse}, {kNoResponse}},
                      VersionAnswerCase{1, {kConnected}, kUpdated},
                      VersionAnswerCase{2, {kConnected, kFound}, kUpdated},
                      VersionAnswerCase{23, {kConnected, kFound}, kUpdated},
                      VersionAnswerCase{24, {kConnected, kFound}, FoundThen(kUpdated)},
                      VersionAnswerCase{65, {kConnected, kFound}, FoundThen(kUpdated)}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.bytes); });

TEST(Hotplug, UnplugAndPlugBackWithThePathInOtherLetterCase) {
    SimScenario s;
    s.notifyUpperCasePath = true;
    SimRig rig(s);
    rig.Start();
    rig.device.Unplug();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Lines().size() == 3; })) << rig.Transcript();
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 0);
    EXPECT_EQ(rig.device.OpenHandles(), 0u);
    rig.device.Plug();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Lines().size() == 5; })) << rig.Transcript();
    EXPECT_EQ(rig.Lines(), (Lines{kConnected, kFound, kDisconnected, kConnected, kFound}));
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
}

TEST(Hotplug, EventsThatAreNotOursChangeNothing) {
    SimRig rig;
    rig.Start();
    const std::string path = rig.dialog.DevicePath();
    EXPECT_TRUE(rig.dialog.OnDeviceChange(HotplugKind::Arrival, "usb-9-9:1.0"));
    EXPECT_TRUE(rig.dialog.OnDeviceChange(HotplugKind::Removal, "usb-9-9:1.0"));
    // A repeated arrival of the open device leaves it as it is.
    EXPECT_TRUE(rig.dialog.OnDeviceChange(HotplugKind::Arrival, path));
    EXPECT_EQ(rig.Lines(), (Lines{kConnected, kFound}));
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
}

TEST(Hotplug, RemovalWithNothingOpenOnlyLogs) {
    SimRig rig;
    rig.Start();
    rig.dialog.CloseDevice();
    EXPECT_TRUE(rig.dialog.OnDeviceChange(HotplugKind::Removal, Upper(rig.dialog.DevicePath())));
    EXPECT_EQ(rig.Lines(), (Lines{kConnected, kFound, kDisconnected}));
}

TEST(Hotplug, RemovalWhileARestartIsAwaitedLogsNothing) {
    SimScenario s;
    s.comesBack = false;
    SimRig rig(s);
    rig.Start();
    rig.ChooseImage(PackRecords(testing_support::Firmware(120), 60));
    rig.dialog.RunUpdate();
    ASSERT_TRUE(rig.dialog.RestartPending()) << rig.Transcript();
    const Lines before = rig.Lines();
    EXPECT_TRUE(rig.dialog.OnDeviceChange(HotplugKind::Removal, rig.dialog.DevicePath()));
    EXPECT_EQ(rig.Lines(), before) << "the device was expected to go";
    EXPECT_TRUE(rig.dialog.RestartPending());
}

TEST(Hotplug, DeviceArrivingAfterAStartWithoutItIsFoundByTheNextUpdate) {
    SimScenario s;
    s.present = false;
    s.startInUpdateMode = true;
    s.after = {{"usb-2-1:1.0", 0x1234, 0x5678}};
    SimRig rig(s);
    rig.Start();
    rig.device.Plug();
    // The arrival was posted before this pass, so the pass delivers it.
    rig.dispatcher.ProcessEvents(std::chrono::milliseconds(0));
    EXPECT_EQ(rig.Lines(), Lines{kDisconnected}) << "the stored path is another interface's";
    rig.ChooseImage(PackRecords(testing_support::Firmware(60), 60));
    EXPECT_EQ(rig.Update(), UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.LinesSinceOpen().front(), kConnected);
}

}  // namespace
