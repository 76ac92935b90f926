// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog class as its window drives it: the first show, "Open", and the ways out. The
// window is one that shows nothing; what the Qt window adds is in tests/qt.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;
using Lines = std::vector<std::string>;

TEST(DialogStartUp, FirstShowPreparesFieldsBarAndLink) {
    SimRig rig;
    // Whatever the bar held before, the first show sets it up.
    HeadlessProgress& bar = rig.window.Bar();
    bar.SetRange(5, 7);
    bar.SetStep(9);
    bar.SetPos(3);
    bar.ShowWindow(true);
    rig.dialog.OnShowWindow();
    EXPECT_EQ(rig.window.GetDlgItemText(IDC_VID), build_config::kDefaultVendorId);
    EXPECT_EQ(rig.window.GetDlgItemText(IDC_PID), build_config::kDefaultProductId);
    EXPECT_EQ(rig.window.GetDlgItemText(IDC_PVN), "0100");
    for (int id : {IDC_VID, IDC_PID, IDC_PVN}) EXPECT_EQ(rig.window.LimitOf(id), 4) << id;
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(bar.Lower(), 0);
    EXPECT_EQ(bar.Upper(), 100);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.SetStep(1), 1);
    EXPECT_EQ(rig.Lines(), (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
    // A second show does not bring the link up again.
    rig.dialog.OnShowWindow();
    EXPECT_EQ(rig.Lines().size(), 2u);
}

TEST(DialogStartUp, IdentityGivenByTheProgramIsWhatTheSearchUses) {
    SimScenario s;
    s.vendorId = 0x1234;
    s.productId = 0xABCD;
    SimRig rig(s);
    rig.dialog.SetDefaultIdentity("1234", "abcd");
    rig.Start();
    EXPECT_EQ(rig.window.GetDlgItemText(IDC_PID), "ABCD") << "read back as the search read it";
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
    EXPECT_EQ(rig.Lines(), (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
}

TEST(DialogOpen, ChosenFileIsKeptAndLoggedCancelChangesNothing) {
    SimRig rig;
    rig.Start();
    std::optional<std::string> answer;
    rig.window.SetFileChooser([&answer] { return answer; });
    const std::size_t before = rig.Lines().size();
    answer.reset();  // the file dialog was cancelled
    rig.dialog.OnOpen();
    EXPECT_TRUE(rig.dialog.UpdateFilePath().empty());
    EXPECT_EQ(rig.Lines().size(), before);
    for (const std::string name : {"UH1_a.led", "UH1_b.led"}) {
        answer = rig.dir.File(name);  // need not exist
        rig.dialog.OnOpen();
        EXPECT_EQ(rig.dialog.UpdateFilePath(), *answer);
        EXPECT_EQ(rig.dialog.UpdateFileName(), name);
        EXPECT_EQ(rig.Lines().back(), "Open Update File: " + *answer);
    }
    EXPECT_EQ(rig.Lines().size(), before + 2);
}

TEST(DialogOpen, RelativeChoiceIsKeptAsAnAbsolutePath) {
    SimRig rig;
    rig.dialog.ChooseUpdateFile("sub/../UH1_rel.led");
    const std::string expected =
        (std::filesystem::current_path() / "UH1_rel.led").lexically_normal().string();
    EXPECT_EQ(rig.dialog.UpdateFilePath(), expected);
    EXPECT_EQ(rig.dialog.UpdateFileName(), "UH1_rel.led");
}

struct EndCase {
    const char* name;
    std::function<void(CMyUsbHidTestAppDlg&)> act;
    bool deviceClosed;
    int result;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(DialogEnds, ExitAndCloseBoxCloseTheDeviceOkAndCancelLeaveItOpen) {
    const EndCase& c = GetParam();
    SimRig rig;
    rig.Start();
    ASSERT_EQ(rig.dialog.Transport().DeviceFound(), 1);
    std::vector<int> ends;
    rig.window.SetEndHandler([&ends](int result) { ends.push_back(result); });
    c.act(rig.dialog);
    EXPECT_EQ(ends, std::vector<int>{c.result}) << "the dialog ends once";
    EXPECT_EQ(rig.window.Result(), c.result);
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), c.deviceClosed ? 0 : 1);
    EXPECT_EQ(rig.device.OpenHandles(), c.deviceClosed ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogEnds,
    ::testing::Values(EndCase{"Exit", [](CMyUsbHidTestAppDlg& d) { d.OnExit(); }, true, IDCANCEL},
                      EndCase{"CloseBox", [](CMyUsbHidTestAppDlg& d) { d.OnClose(); }, true,
                              IDCANCEL},
                      EndCase{"Esc", [](CMyUsbHidTestAppDlg& d) { d.OnCancel(); }, false, IDCANCEL},
                      EndCase{"Enter", [](CMyUsbHidTestAppDlg& d) { d.OnOK(); }, false, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
