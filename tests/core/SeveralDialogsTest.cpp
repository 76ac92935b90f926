// SPDX-License-Identifier: GPL-3.0-or-later
// Several dialogs in one process, each on its own thread with its own simulated device: each
// link is its own, so the updates run side by side without seeing one another.

#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::Firmware;
using testing_support::SimRig;
using Lines = std::vector<std::string>;

// What each device does differs, so that a line that strays into another dialog's log, or a
// record that reaches another device, shows.
SimScenario ScenarioOf(int device) {
    SimScenario s;
    // Each on a port of its own, as several devices on one machine are: the device lock is
    // per path, and one path would make them one device.
    s.path = "usb-sim-1-" + std::to_string(device + 1) + ":1.0";
    switch (device % 4) {
        case 0:
            break;  // restarts into its update mode first
        case 1:
            s.startInUpdateMode = true;
            s.recordFaults.push_back({2, 1, SimRecordFault::Kind::Status, 32});  // a CRC error
            break;
        case 2:
            s.startInUpdateMode = true;
            s.recordFaults.push_back({3, 1, SimRecordFault::Kind::Silence, 0});
            break;
        case 3:
            s.recordFaults.push_back({1, 1, SimRecordFault::Kind::Status, 33});  // damaged
            break;
    }
    return s;
}

// Each device its own image: sizes and contents differ.
std::vector<std::uint8_t> ImageOf(int device) {
    return PackRecords(Firmware(600 + 60 * static_cast<std::size_t>(device),
                                static_cast<std::uint32_t>(device + 1)),
                       60);
}

struct DeviceRun {
    UpdateOutcome outcome = UpdateOutcome::None;
    Lines lines;  // the log after the file was chosen
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> accepted;
    std::string transcript;
};

// One device's update from the choice of its file to its end. `ready` lets all dialogs start
// their updates together, each once its link is up.
DeviceRun RunOne(int device, std::latch* ready) {
    DeviceRun run;
    SimRig rig(ScenarioOf(device));
    rig.Start();
    run.image = rig.ChooseImage(ImageOf(device));
    if (ready) ready->arrive_and_wait();
    run.outcome = rig.Update();
    run.lines = rig.LinesSinceOpen();
    run.accepted = rig.device.AcceptedBytes();
    run.transcript = rig.Transcript();
    return run;
}

class SeveralDialogs : public ::testing::TestWithParam<int> {};

TEST_P(SeveralDialogs, EachDeviceGetsItsFileAndEachLogOnlyItsOwnLines) {
    const int count = GetParam();
    // What each device's run looks like alone, one after the other.
    std::vector<DeviceRun> alone;
    for (int d = 0; d < count; ++d) alone.push_back(RunOne(d, nullptr));

    std::vector<DeviceRun> together(static_cast<std::size_t>(count));
    std::latch ready(count);
    {
        std::vector<std::jthread> threads;
        for (int d = 0; d < count; ++d) {
            threads.emplace_back(
                [&, d] { together[static_cast<std::size_t>(d)] = RunOne(d, &ready); });
        }
    }

    for (int d = 0; d < count; ++d) {
        const DeviceRun& solo = alone[static_cast<std::size_t>(d)];
        const DeviceRun& run = together[static_cast<std::size_t>(d)];
        SCOPED_TRACE("device " + std::to_string(d));
        ASSERT_TRUE(solo.outcome == UpdateOutcome::Succeeded ||
                    solo.outcome == UpdateOutcome::Completed)
            << solo.transcript;
        EXPECT_EQ(solo.accepted, solo.image) << solo.transcript;
        EXPECT_EQ(run.outcome, solo.outcome) << run.transcript;
        EXPECT_EQ(run.accepted, run.image) << "exactly its own file\n" << run.transcript;
        EXPECT_EQ(run.lines, solo.lines) << "its own lines, in order\n" << run.transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SeveralDialogs, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "AtOnce"; });

}  // namespace
