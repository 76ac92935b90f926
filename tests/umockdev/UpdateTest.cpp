// SPDX-License-Identifier: GPL-3.0-or-later
// Whole updates through the real backend: the device restarts into its update mode and comes
// back on a new node, answers late, numbers its reports, or goes in the middle of a transfer.

#include <gtest/gtest.h>

#include "tests/support/LogLines.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

using std::chrono::milliseconds;

// The lines of the procedure itself, in order: what the device search adds on the side
// ("Device Connected." and the like) and the file's own line are left out.
std::vector<std::string> ProcedureLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.rfind("Open Update File: ", 0) == 0 || l == "Device Connected." ||
            l == "Device Disconnected.")
            continue;
        out.push_back(l);
    }
    return out;
}

struct UpdateCase {
    const char* name;
    FirmwareBehaviour behaviour;
    bool numberedReports = false;
    std::size_t firmwareBytes = 2048 * 60;  // 131072 bytes of records
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeUpdate : public testing::TestWithParam<UpdateCase> {};

// The device ends with exactly the file's bytes, one copy of each record, after a restart
// that brings it back on a new node; the log tells the whole story in order.
TEST_P(WholeUpdate, LeavesExactlyTheFileOnTheDevice) {
    const UpdateCase& c = GetParam();
    UmockRig rig;
    testing_support::TempDir dir;
    const auto image = MakeImage(c.firmwareBytes);
    const std::string file = WriteUpdateFile(dir, image, c.name);
    DeviceSetup setup = TargetDevice(c.behaviour);
    setup.numberedReports = c.numberedReports;
    EmulatedDevice& device = rig.Kernel().Add(setup);
    rig.Start();

    EXPECT_EQ(rig.Update(file), UpdateOutcome::Succeeded) << rig.Dialog().LogText();
    EXPECT_TRUE(setup.firmware->Written() == image)
        << "the device holds " << setup.firmware->Written().size() << " bytes of " << image.size();
    EXPECT_EQ(device.Nodes().size(), 2u) << "the restart brings the device back on a new node";
    EXPECT_NE(device.Nodes().front(), device.Nodes().back());
    const std::vector<std::string> expected = {
        "Found the TRAVENQUORIDEX Device.",  // the first search's own query
        "Found the TRAVENQUORIDEX Device.",
        "Wait for the Update Device to restart...",
        "Found the TRAVENQUORIDEX Device.",
        "The Update Device is Open successfully!",
        "Downloading...",
        "The Target updates successfully!"};
    EXPECT_EQ(ProcedureLines(rig.Lines()), expected) << rig.Dialog().LogText();
}

FirmwareBehaviour FirstRecordLate(int ms) {
    FirmwareBehaviour b;
    b.firstRecordDelay = milliseconds(ms);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WholeUpdate,
    testing::Values(UpdateCase{"AnswersAtOnce", {}}, UpdateCase{"NumbersItsReports", {}, true},
                    // An erase before the first record: inside the answer window of 250 looks.
                    UpdateCase{"AnswersFirstRecordAfter1s", FirstRecordLate(1000), false, 600},
                    UpdateCase{"AnswersFirstRecordAfter3s", FirstRecordLate(3000), false, 600}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// An answer after the window is no answer: the record goes again, and the device, which
// cannot tell the copy from a new record, writes it twice. The update still ends well, with
// every other record written once. Shows that the window above is what keeps the late cases
// whole, not luck. The answer comes 6 s late, far past the window's 3.9 s: the window is
// counted in looks, and on a machine busy with builds each look outlasts its pause.
TEST(LateAnswer, BeyondTheWindowMakesTheDeviceWriteARecordTwice) {
    UmockRig rig;
    testing_support::TempDir dir;
    const auto image = MakeImage(600);
    const std::string file = WriteUpdateFile(dir, image, "beyond");
    DeviceSetup setup = TargetDevice(FirstRecordLate(6000));
    rig.Kernel().Add(setup);
    rig.Start();
    EXPECT_EQ(rig.Update(file), UpdateOutcome::Succeeded) << rig.Dialog().LogText();
    EXPECT_EQ(testing_support::RepeatsOfFileRecords(setup.firmware->Written(), image), 1)
        << "the device holds " << setup.firmware->Written().size() << " bytes of " << image.size()
        << "\n"
        << rig.Dialog().LogText();
}

// Pulled out after data block 40: every later write fails with the node's error, each failed
// attempt ends its wait at once, and the procedure ends with its own line within a second of
// the removal. The lines are those of the simulated device in the same case.
TEST(Unplug, InTheMiddleOfATransferEndsSoonWithTheSimulatedDevicesLines) {
    testing_support::TempDir dir;
    const std::string file = WriteUpdateFile(dir, MakeImage(), "unplug");
    const std::string procedureEnd = "Error: The update device doesn't respond!";
    const auto removalLogged = [](const std::vector<std::string>& lines) {
        return !lines.empty() && lines.back() == "Device Disconnected.";
    };

    std::vector<std::string> emulated;
    {
        FirmwareBehaviour b;
        b.restartsIntoUpdateMode = false;
        b.unplugAtBlock = 40;
        UmockRig rig;
        EmulatedDevice& device = rig.Kernel().Add(TargetDevice(b));
        rig.Start();
        EXPECT_EQ(rig.Update(file), UpdateOutcome::Unresponsive) << rig.Dialog().LogText();
        // A generous bound on the time the issue asks about; the benchmark measures it.
        EXPECT_LE(rig.EndedAt() - device.UnpluggedAt(), milliseconds(1000));
        // The removal reaches the dialog once the procedure has let go of the thread: the log
        // ends with the procedure's own line, then the removal's.
        const auto atTheEnd = rig.Lines();
        EXPECT_TRUE(!atTheEnd.empty() && atTheEnd.back() == procedureEnd) << rig.Dialog().LogText();
        EXPECT_TRUE(rig.ServeUntil([&] { return removalLogged(rig.Lines()); }))
            << rig.Dialog().LogText();
        emulated = rig.Lines();
    }

    std::vector<std::string> simulated;
    {
        SimScenario scenario;
        scenario.startInUpdateMode = true;
        scenario.unplugAfterBlock = 40;
        testing_support::SimRig sim(scenario);
        sim.Start();
        sim.dialog.ChooseUpdateFile(file);
        EXPECT_EQ(sim.Update(), UpdateOutcome::Unresponsive) << sim.Transcript();
        EXPECT_TRUE(sim.RunUntil([&] { return removalLogged(sim.Lines()); })) << sim.Transcript();
        simulated = sim.Lines();
    }
    EXPECT_EQ(emulated, simulated);
    EXPECT_GE(testing_support::CountOf(emulated, "发送失败，错误代码：19"), 1);
}

}  // namespace
}  // namespace umock
