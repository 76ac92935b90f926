// SPDX-License-Identifier: GPL-3.0-or-later
// Two runs of travenquoridex-cli on one simulated device, as two programs on one real device:
// the second is refused before it writes anything, and a killed first frees the device. Built
// into the Linux core suite and the Windows suite run under Wine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/DeviceLock.h"
#include "engine/UpdateOutcome.h"
#include "engine/UpdatePacker.h"
#include "tests/core/CliProgramPath.h"
#include "tests/support/Files.h"
#include "tests/support/LockHolder.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"
#include "tests/support/Records.h"
#include "tests/support/SilentLink.h"

namespace {

using testing_support::AsText;
using testing_support::Describe;
using testing_support::Firmware;
using testing_support::ProgramRun;
using testing_support::StartedProgram;
using testing_support::WaitForLockHolder;

const char kSimPath[] = "usb-sim-1-1:1.0";  // the simulated device's own

class CliLock : public testing::Test {
  protected:
    void SetUp() override {
        image = PackRecords(Firmware(600), 60);
        file = dir.Write("UH1_first.led", FormatUpdateText(image));
        // The real clock, and a restart long enough for a second program to come and go
        // while the first holds the device; the first still ends on its own.
        slow = dir.Write("slow.scn", "clock real\nrestart 8000\n");
    }

    std::vector<std::string> Update(const std::string& scenario, const std::string& dump) {
        return {CliProgramPath(), "update",      file, "--simulate=" + scenario, "--wait", "60",
                "--device-dump",  dir.File(dump)};
    }

    testing_support::TempDir dir;
    std::vector<std::uint8_t> image;
    std::string file;
    std::string slow;
};

TEST_F(CliLock, SecondProgramIsRefusedAtOnceAndTheFirstGoesOn) {
    StartedProgram first(Update(slow, "first.bin"), {.timeout = std::chrono::seconds(120)});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForLockHolder(kSimPath, first.Pid())) << Describe(first.Wait());

    // The second program's link recorded at the HID seam, from before its first search.
    std::vector<std::string> secondArgs = Update(slow, "second.bin");
    secondArgs.insert(secondArgs.end(), {"--capture", dir.File("second.jsonl")});
    const ProgramRun second =
        testing_support::RunProgram(secondArgs, {.timeout = std::chrono::seconds(60)});
    const std::string line =
        std::string(kSimPath) + " is being updated by process " + std::to_string(first.Pid());
    ASSERT_TRUE(second.finished) << Describe(second);
    EXPECT_EQ(second.exitCode, kExitBusy) << Describe(second);
    const auto errors = testing_support::LogLines(second.err);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "travenquoridex-cli: " + line), errors.end())
        << Describe(second);
    // Its device heard nothing: no version answered, no restart asked for, no byte taken.
    const auto log = testing_support::LogLines(second.out);
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << Describe(second);
    for (const char* written :
         {"Found the TRAVENQUORIDEX Device.", "Wait for the Update Device to restart..."}) {
        EXPECT_EQ(std::find(log.begin(), log.end(), written), log.end()) << written << "\n"
                                                                         << Describe(second);
    }
    EXPECT_EQ(dir.Read("second.bin"), "");
    // Each program has a simulated device of its own, so a version query the second sent before
    // its refusal would disturb no one here and could go unseen; on a real device it would slip
    // into the first program's update. The capture shows every report the program handed to
    // the device: there must be none at all.
    EXPECT_EQ(testing_support::WhyNotSilent(dir.Read("second.jsonl"), kSimPath), "");
    // Nor any fingerprint, which a reader of the log could take for those of a write.
    EXPECT_EQ(second.out.find("sha256"), std::string::npos) << Describe(second);
    EXPECT_EQ(DeviceLockHolder(kSimPath), first.Pid()) << "the refusal came while the first ran";

    // list marks the device busy, with the process that updates it.
    const ProgramRun list =
        testing_support::RunProgram({CliProgramPath(), "list", "--simulate=" + slow, "--json"},
                                    {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(list.finished) << Describe(list);
    EXPECT_EQ(list.exitCode, kExitOk) << Describe(list);
    const auto listed = nlohmann::json::parse(list.out);
    EXPECT_EQ(listed["path"], kSimPath);
    EXPECT_EQ(listed["busy"], true) << list.out;
    EXPECT_EQ(listed["holder"], first.Pid()) << list.out;

    const ProgramRun done = first.Wait();
    ASSERT_TRUE(done.finished) << Describe(done);
    EXPECT_EQ(done.exitCode, kExitOk) << Describe(done);
    EXPECT_EQ(dir.Read("first.bin"), AsText(image)) << "undisturbed, exactly its file";
    EXPECT_EQ(DeviceLockHolder(kSimPath), std::nullopt);
}

TEST_F(CliLock, KilledHolderFreesTheDevice) {
    const std::string never = dir.Write("never.scn", "clock real\nrestart 600000\n");
    StartedProgram first(Update(never, "first.bin"), {.timeout = std::chrono::seconds(120)});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForLockHolder(kSimPath, first.Pid())) << Describe(first.Wait());
    first.Kill();
    EXPECT_FALSE(first.Wait().finished);

    const std::string quick = dir.Write("quick.scn", "clock real\nrestart 0\n");
    const ProgramRun second = testing_support::RunProgram(Update(quick, "second.bin"),
                                                          {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(second.finished) << Describe(second);
    EXPECT_EQ(second.exitCode, kExitOk) << Describe(second);
    EXPECT_EQ(dir.Read("second.bin"), AsText(image));
}

}  // namespace
