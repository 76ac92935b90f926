// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog and the device lock: nothing is written to a device another program holds, and
// an update holds the lock from its first report through the device's restart to its end.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>

#include "device/DeviceLock.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

using testing_support::Firmware;
using testing_support::SimRig;

// Runs the dialog's update against a simulated device and checks when the device lock is refused,
// held and released. The tests use the default scenario's path, so a lock taken here directly and
// one taken by the dialog compete for the same name. An update that succeeds ends in two steps:
// RunUpdate returns with the restart pending and the lock still held, and the final outcome comes
// only once the device is back.
const std::string kSimPath = SimScenario{}.path;

// Probes by really taking the lock. The result is a temporary, so a lock it gets is released
// before the function returns. It also gives false when this process is the holder.
bool FreeNow(const std::string& path) {
    return std::holds_alternative<DeviceLock>(TryLockDevice(path));
}

TEST(DialogLock, RefusedWhileAnotherProgramHoldsTheDevice) {
    // This process plays the other program, as a second taker is refused even within one process.
    // The expected line therefore names our own process id.
    DeviceLockResult other = TryLockDevice(kSimPath);
    ASSERT_TRUE(std::holds_alternative<DeviceLock>(other));
    const std::string line =
        kSimPath + " is being updated by process " + std::to_string(CurrentProcessId());

    SimRig rig;
    rig.Start();
    const auto image = rig.ChooseImage(PackRecords(Firmware(180), 60));
    rig.dialog.RunUpdate();

    ASSERT_FALSE(rig.outcomes.empty());
    EXPECT_EQ(rig.outcomes.back(), UpdateOutcome::Busy);
    EXPECT_STREQ(UpdateOutcomeName(UpdateOutcome::Busy), "busy");
    EXPECT_EQ(UpdateOutcomeExitStatus(UpdateOutcome::Busy), 75);
    EXPECT_TRUE(rig.device.OutputReports().empty())
        << "not even the version query of the first search: " << rig.Transcript();
    EXPECT_EQ(rig.messageBoxes, std::vector<std::string>{line});
    EXPECT_EQ(rig.LinesSinceOpen(), std::vector<std::string>{line}) << rig.Transcript();
    EXPECT_FALSE(rig.dialog.HoldsDeviceLock());

    // Once the other program lets go, the same dialog updates the device.
    other = DeviceLockBusy{};
    EXPECT_EQ(rig.Update(), UpdateOutcome::Succeeded) << rig.Transcript();
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
}

TEST(DialogLock, HeldThroughTheRestartReleasedAtTheEnd) {
    SimScenario s;
    s.restartMs = 50;
    SimRig rig(s);
    rig.Start();
    EXPECT_FALSE(rig.dialog.HoldsDeviceLock()) << "a search alone keeps no lock";
    EXPECT_EQ(DeviceLockHolder(kSimPath), std::nullopt);
    const auto image = rig.ChooseImage(PackRecords(Firmware(180), 60));

    rig.dialog.RunUpdate();
    ASSERT_EQ(rig.outcomes.back(), UpdateOutcome::RestartPending) << rig.Transcript();
    EXPECT_FALSE(rig.dialog.DeviceOpen());
    EXPECT_TRUE(rig.dialog.HoldsDeviceLock());
    EXPECT_EQ(DeviceLockHolder(kSimPath), CurrentProcessId());
    EXPECT_FALSE(FreeNow(kSimPath)) << "another program would write into the restart";

    // The first outcome was the pending restart, so the second is the final one.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.outcomes.size() == 2; })) << rig.Transcript();
    EXPECT_EQ(rig.outcomes.back(), UpdateOutcome::Succeeded) << rig.Transcript();
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    EXPECT_FALSE(rig.dialog.HoldsDeviceLock());
    EXPECT_EQ(DeviceLockHolder(kSimPath), std::nullopt);
    EXPECT_TRUE(FreeNow(kSimPath));
}

// The lock must also go when the update fails before any restart, or the device would stay blocked
// while the dialog is open.
TEST(DialogLock, RunThatEndsForGoodLetsGo) {
    // An end other than the restart: here a device that answers nothing.
    SimScenario s;
    s.silent = true;
    SimRig rig(s);
    rig.Start();
    rig.ChooseImage(PackRecords(Firmware(180), 60));
    rig.dialog.RunUpdate();
    EXPECT_EQ(rig.outcomes.back(), UpdateOutcome::NoResponse);
    EXPECT_FALSE(rig.dialog.HoldsDeviceLock());
    EXPECT_TRUE(FreeNow(kSimPath));
}

// The action gets the owning pointer by reference so that a case can destroy the whole rig, not
// just call into it.
struct LetGoCase {
    const char* name;
    std::function<void(std::unique_ptr<SimRig>&)> act;
};

void PrintTo(const LetGoCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogLetsGo : public testing::TestWithParam<LetGoCase> {};

TEST_P(DialogLetsGo, WhileTheDeviceRestarts) {
    SimScenario s;
    s.restartMs = 60000;  // the device stays away: only the dialog can let go
    auto rig = std::make_unique<SimRig>(s);
    rig->Start();
    rig->ChooseImage(PackRecords(Firmware(180), 60));
    rig->dialog.RunUpdate();
    ASSERT_EQ(rig->outcomes.back(), UpdateOutcome::RestartPending);
    // Without this check the last one would prove nothing, as the lock might never have been held.
    ASSERT_FALSE(FreeNow(kSimPath));
    // The rig may be gone after this call, so what follows asks only about the path and leaves the
    // pointer alone.
    GetParam().act(rig);
    EXPECT_TRUE(FreeNow(kSimPath));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogLetsGo,
    testing::Values(LetGoCase{"Exit", [](auto& rig) { rig->dialog.OnExit(); }},
                    LetGoCase{"CloseBox", [](auto& rig) { rig->dialog.OnClose(); }},
                    LetGoCase{"DialogGoes", [](auto& rig) { rig.reset(); }}),
    [](const testing::TestParamInfo<LetGoCase>& info) { return info.param.name; });

}  // namespace
