// SPDX-License-Identifier: GPL-3.0-or-later
// Every fault the simulated device can show, at every stage of an update: the run ends with
// the line that names the fault, it ends (no hang), and the device never holds a record
// that is not the file's.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

using Fault = SimRecordFault;
using std::chrono::milliseconds;
using testing_support::Contains;
using testing_support::SimRig;

// Records of 64, 124 and 130 bytes: data blocks 1-2, 3-4 and 5-7.
std::vector<std::uint8_t> MatrixImage() {
    return testing_support::ThreeRecordImage(60);
}

struct Cell {
    std::string name;
    SimScenario scenario;
    UpdateOutcome outcome;
    std::string line;             // the log line that must be there
    bool exactFile;               // the device holds the file, byte for byte
    int duplicates = 0;           // records the device holds twice (an answer lost to the time-out)
    bool readThreadLine = false;  // the line comes from the read thread when it first runs
};

void PrintTo(const Cell& c, std::ostream* os) {
    *os << c.name;
}

SimScenario UpdateMode() {
    SimScenario s;
    s.startInUpdateMode = true;
    return s;
}

SimScenario WithFault(Fault::Kind kind, int value, std::uint32_t record, std::uint32_t attempts) {
    SimScenario s = UpdateMode();
    for (std::uint32_t a = 1; a <= attempts; ++a)
        s.recordFaults.push_back({record, a, kind, value});
    return s;
}

std::vector<Cell> Cells() {
    std::vector<Cell> cells;
    const char* stages[] = {"", "FirstRecord", "MiddleRecord", "LastRecord"};
    for (std::uint32_t r = 1; r <= 3; ++r) {
        const std::string at = stages[r];
        cells.push_back({"Silence" + at, WithFault(Fault::Kind::Silence, 0, r, 20),
                         UpdateOutcome::Unresponsive, "Error: The update device doesn't respond!",
                         false});
        for (int status : {32, 33, 34, 35, 36, 37, 0xEE}) {
            cells.push_back({"Status" + std::to_string(status) + at,
                             WithFault(Fault::Kind::Status, status, r, 5), UpdateOutcome::Rejected,
                             "Error in updating!", false});
        }
        // Three bytes hold no status: the status byte left from the block before is read.
        cells.push_back({"ShortAnswer" + at, WithFault(Fault::Kind::Short, 3, r, 1),
                         UpdateOutcome::Succeeded, "The Target updates successfully!", true});
        cells.push_back({"SlowJustInside" + at, WithFault(Fault::Kind::Slow, 249, r, 1),
                         UpdateOutcome::Succeeded, "The Target updates successfully!", true});
        // Arriving during the last pause, the answer misses the command's wait but is still
        // in the count that judges the record.
        cells.push_back({"SlowDuringTheLastPause" + at, WithFault(Fault::Kind::Slow, 250, r, 1),
                         UpdateOutcome::Succeeded, "The Target updates successfully!", true});
        // Later still: the tool sends the record again, and the device, which took it the
        // first time, takes it twice. Nothing in the protocol tells the two apart.
        cells.push_back({"SlowJustOutside" + at, WithFault(Fault::Kind::Slow, 251, r, 1),
                         UpdateOutcome::Succeeded, "The Target updates successfully!", false, 1});
    }
    auto unplug = [](std::optional<std::uint32_t> command, std::optional<std::uint32_t> block) {
        SimScenario s = UpdateMode();
        s.unplugAfterCommand = command;
        s.unplugAfterBlock = block;
        return s;
    };
    cells.push_back({"UnplugAtVersionQuery", unplug(2, {}), UpdateOutcome::NoResponse,
                     "Error: The update device has no response!", false});
    cells.push_back({"UnplugAtUpdateRequest", unplug(3, {}), UpdateOutcome::NoResponse,
                     "Error: The Update Device has no response!", false});
    cells.push_back({"UnplugMidRecord", unplug({}, 3), UpdateOutcome::Unresponsive,
                     "Error: The update device doesn't respond!", false});
    cells.push_back({"UnplugAtLastBlock", unplug({}, 7), UpdateOutcome::Unresponsive,
                     "Error: The update device doesn't respond!", false});
    SimScenario neverBack;
    neverBack.comesBack = false;
    cells.push_back({"RestartNeverComesBack", neverBack, UpdateOutcome::RestartPending,
                     "Wait for the Update Device to restart...", false});
    SimScenario resetForever;
    resetForever.resetReplyAlways = true;
    resetForever.maxRestarts = 3;
    cells.push_back({"ResetReplyForever", resetForever, UpdateOutcome::RestartPending,
                     "Wait for the Update Device to restart...", false});
    SimScenario readOpen = UpdateMode();
    readOpen.failReadOpen = true;
    cells.push_back({"ReadOpenFails", readOpen, UpdateOutcome::NoResponse,
                     "无效的读报告句柄，可能是打开设备时失败", false, 0, true});
    SimScenario writeOpen = UpdateMode();
    writeOpen.failWriteOpen = true;
    cells.push_back({"WriteOpenFails", writeOpen, UpdateOutcome::NoResponse,
                     "无效的写报告句柄，可能是打开设备时失败", false});
    SimScenario garbageReply = UpdateMode();
    garbageReply.updateAnswerBytes = 12;
    cells.push_back({"GarbageUpdateReply", garbageReply, UpdateOutcome::OpenFailed,
                     "Error: Fail to Open the Update Device!", false});
    return cells;
}

class FaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(FaultMatrix, EndsWithItsLineAndKeepsTheDeviceClean) {
    const Cell& c = GetParam();
    SimRig rig(c.scenario);
    rig.Start();
    if (c.readThreadLine) {
        // The read thread reports a missing handle when it wakes with the device open; a
        // thread that first runs after the device is closed again has nothing to report.
        rig.RunUntil([&] { return Contains(rig.Lines(), c.line); }, milliseconds(2000));
    }
    const auto image = rig.ChooseImage(MatrixImage());
    EXPECT_EQ(
        rig.Update(c.outcome == UpdateOutcome::RestartPending ? milliseconds(500)
                                                              : testing_support::kRestartWait),
        c.outcome)
        << rig.Transcript();
    // Lines the worker threads wrote reach the log at once; give them a moment all the same.
    rig.RunUntil([&] { return Contains(rig.Lines(), c.line); }, milliseconds(2000));
    EXPECT_TRUE(Contains(rig.Lines(), c.line)) << rig.Transcript();
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 0);
    EXPECT_EQ(rig.device.OpenHandles(), 0u);

    const auto held = rig.device.AcceptedBytes();
    if (c.exactFile) {
        EXPECT_EQ(held, image) << rig.Transcript();
        return;
    }
    const int duplicates = testing_support::RepeatsOfFileRecords(held, image);
    ASSERT_GE(duplicates, 0) << "the device holds a record that is not the file's\n"
                             << rig.Transcript();
    EXPECT_EQ(duplicates, c.duplicates) << rig.Transcript();
}

INSTANTIATE_TEST_SUITE_P(AllFaults, FaultMatrix, ::testing::ValuesIn(Cells()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
