// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock's file on Linux: where it lies, what it holds, what it will not follow, and
// what the dialog does when no lock file can be made at all.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "device/DeviceLock.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/LockFolderFor.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LockFolderFor;

TEST(DeviceLockFile, LiesInTheChosenFolderAndNamesItsHolder) {
    testing_support::TempDir dir;
    const LockFolderFor folder(dir.Path());
    const std::string name = "travenquoridex-usb-1-1.4%3A1.0.lock";
    {
        const DeviceLockResult lock = TryLockDevice("usb-1-1.4:1.0");
        ASSERT_TRUE(std::holds_alternative<DeviceLock>(lock));
        EXPECT_EQ(dir.Read(name), std::to_string(getpid()) + "\n");
    }
    EXPECT_TRUE(fs::exists(dir.Path() / name))
        << "the file stays: removing it would let a waiting opener lock a file nobody sees";
    EXPECT_EQ(dir.Read(name), "") << "no id names a process that has let go";
}

TEST(DeviceLockFile, PlantedLinkIsNotFollowed) {
    testing_support::TempDir dir;
    const LockFolderFor folder(dir.Path());
    const fs::path target = dir.Path() / "victim";
    fs::create_symlink(target, dir.Path() / "travenquoridex-usb-planted.lock");
    const DeviceLockResult lock = TryLockDevice("usb-planted");
    EXPECT_TRUE(std::holds_alternative<DeviceLockFailure>(lock));
    EXPECT_FALSE(fs::exists(target)) << "nothing created where the link points";
}

// Writing on without the lock is what lets a second program slip its reports into an update:
// where no lock can be made, the update writes nothing at all, not even the version query.
TEST(DeviceLockFile, WithoutAUsableFolderNothingIsWritten) {
    testing_support::TempDir dir;
    const LockFolderFor folder(dir.Path() / "missing");
    const DeviceLockResult lock = TryLockDevice(SimScenario{}.path);
    const auto* failure = std::get_if<DeviceLockFailure>(&lock);
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(failure->reason.find((dir.Path() / "missing").string()), std::string::npos)
        << failure->reason;

    testing_support::SimRig rig;
    rig.Start();
    rig.ChooseImage(PackRecords(testing_support::Firmware(180), 60));
    EXPECT_EQ(rig.Update(), UpdateOutcome::LockFailed) << rig.Transcript();
    EXPECT_TRUE(rig.device.OutputReports().empty()) << rig.Transcript();
    EXPECT_TRUE(rig.device.AcceptedBytes().empty());
    const std::string said =
        "The device cannot be locked, so nothing is written to it: " + failure->reason;
    const auto lines = rig.LinesSinceOpen();
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << rig.Transcript();
    EXPECT_EQ(rig.messageBoxes, std::vector<std::string>{said});
}

}  // namespace
