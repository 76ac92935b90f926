// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock between users of one machine, as on a production line where root and the
// technicians' accounts update the same devices: whoever made the lock file first, and under
// whatever umask, every other user must still be kept out by it, and where a user cannot take
// the lock, nothing is written. Linux: the other user is `nobody`, through setpriv, so those
// cases need root (CI's user); the file modes are checked for everyone.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "device/DeviceLock.h"
#include "engine/UpdateOutcome.h"
#include "engine/UpdatePacker.h"
#include "tests/core/CliProgramPath.h"
#include "tests/support/Files.h"
#include "tests/support/LockFolderFor.h"
#include "tests/support/LockHolder.h"
#include "tests/support/LogLines.h"
#include "tests/support/Program.h"
#include "tests/support/Records.h"
#include "tests/support/SilentLink.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Describe;
using testing_support::LockFolderFor;
using testing_support::ProgramRun;
using testing_support::StartedProgram;

const char kSimPath[] = "usb-sim-1-1:1.0";  // the simulated device's own
const char kNobody[] = "65534";

// Sets a process-wide value for the test's length, then puts the old one back.
class UmaskFor {
  public:
    explicit UmaskFor(mode_t mask) : m_before(umask(mask)) {}
    ~UmaskFor() { umask(m_before); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

  private:
    mode_t m_before;
};

mode_t ModeOf(const fs::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string LockFileName(const std::string& path) {
    return DeviceLockKey(path) + ".lock";
}

// How the lock file stood before the lock was taken.
struct ModeCase {
    const char* name;
    bool existsBefore;  // left by an earlier run ...
    mode_t before;      // ... with this mode
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class LockFileMode : public testing::TestWithParam<ModeCase> {};

// Made under root's tight umask, or left so by an earlier program, the file would shut every
// other user out of the lock; whoever owns it opens it up.
TEST_P(LockFileMode, OthersCanOpenItWhateverTheUmask) {
    const ModeCase& c = GetParam();
    testing_support::TempDir dir;
    const LockFolderFor folder(dir.Path());
    const fs::path file = dir.Path() / LockFileName("usb-mode:1.0");
    if (c.existsBefore) {
        dir.Write(file.filename().string(), "");
        fs::permissions(file, static_cast<fs::perms>(c.before));
    }
    const UmaskFor mask(077);
    const DeviceLockResult lock = TryLockDevice("usb-mode:1.0");
    ASSERT_TRUE(std::holds_alternative<DeviceLock>(lock));
    EXPECT_EQ(ModeOf(file), 0644u) << std::oct << ModeOf(file);
}

INSTANTIATE_TEST_SUITE_P(Files, LockFileMode,
                         testing::Values(ModeCase{"MadeUnderUmask077", false, 0},
                                         ModeCase{"LeftOwnerOnly", true, 0600},
                                         ModeCase{"LeftWithNoBits", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two programs of two users on the one simulated device: root's, run under a umask of 077,
// and nobody's. The folder is shared as /run/lock is (mode 1777); the program is copied where
// nobody may run it, since the build may lie in a home nobody cannot enter.
class LockAcrossUsers : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to run a second program as nobody";
        fs::permissions(dir.Path(), fs::perms::all);
        locks = dir.Path() / "locks";
        fs::create_directory(locks);
        fs::permissions(locks, fs::perms::all | fs::perms::sticky_bit);
        program = dir.File("travenquoridex-cli");
        fs::copy_file(CliProgramPath(), program);
        fs::permissions(program, static_cast<fs::perms>(0755));
        image = PackRecords(testing_support::Firmware(600), 60);
        file = dir.Write("UH1_line.led", FormatUpdateText(image));
        // The real clock and a long restart: root's update holds the device while nobody's
        // comes and goes; it still ends by itself.
        slow = dir.Write("slow.scn", "clock real\nrestart 8000\n");
        quick = dir.Write("quick.scn", "clock real\nrestart 0\n");
    }

    std::vector<std::string> Update(const std::string& scenario, const std::string& dump,
                                    bool asNobody) {
        std::vector<std::string> args;
        if (asNobody) {
            args = {"/usr/bin/setpriv", std::string("--reuid=") + kNobody,
                    std::string("--regid=") + kNobody, "--clear-groups", "--"};
        }
        const std::vector<std::string> update = {
            program, "update",        file,           "--simulate=" + scenario, "--wait",
            "60",    "--device-dump", dir.File(dump), "--no-history",           "--quiet"};
        args.insert(args.end(), update.begin(), update.end());
        return args;
    }

    testing_support::ProgramOptions Options() const {
        return {.timeout = std::chrono::seconds(60),
                .environment = {std::string(kLockDirVariable) + "=" + locks.string()}};
    }

    // Whether `pid` holds the device's lock within a minute, in the folder the users share.
    bool HeldBy(std::uint32_t pid) {
        const LockFolderFor folder(locks);
        return testing_support::WaitForLockHolder(kSimPath, pid);
    }

    testing_support::TempDir dir;
    fs::path locks;
    std::string program;
    std::vector<std::uint8_t> image;
    std::string file;
    std::string slow;
    std::string quick;
};

TEST_F(LockAcrossUsers, RootsUpdateUnderATightUmaskKeepsAnotherUserOut) {
    std::optional<StartedProgram> first;
    {
        const UmaskFor mask(077);  // inherited by root's program
        first.emplace(Update(slow, "root.bin", false), Options());
    }
    ASSERT_TRUE(first->Started());
    ASSERT_TRUE(HeldBy(first->Pid())) << Describe(first->Wait());

    const ProgramRun second =
        testing_support::RunProgram(Update(quick, "nobody.bin", true), Options());
    ASSERT_TRUE(second.finished) << Describe(second);
    EXPECT_EQ(second.exitCode, kExitBusy) << Describe(second);
    EXPECT_NE(second.err.find(std::string(kSimPath) + " is being updated by process " +
                              std::to_string(first->Pid())),
              std::string::npos)
        << Describe(second);
    EXPECT_EQ(dir.Read("nobody.bin").size(), 0u) << "nobody's device took nothing";

    const ProgramRun done = first->Wait();
    ASSERT_TRUE(done.finished) << Describe(done);
    EXPECT_EQ(done.exitCode, kExitOk) << Describe(done);
    EXPECT_EQ(dir.Read("root.bin"), testing_support::AsText(image)) << "undisturbed";
}

// A lock file nobody may open (left by a program that knew no better, or planted) must stop
// the update with its reason, under --quiet too, not let it write unguarded.
TEST_F(LockAcrossUsers, ALockFileShutToTheUserRefusesTheUpdate) {
    const fs::path lockFile = locks / LockFileName(kSimPath);
    testing_support::WriteFile(lockFile.string(), "");
    fs::permissions(lockFile, static_cast<fs::perms>(0600));

    // Its link, recorded from before its first search.
    std::vector<std::string> args = Update(quick, "nobody.bin", true);
    args.insert(args.end(), {"--capture", dir.File("nobody.jsonl")});
    const ProgramRun run = testing_support::RunProgram(args, Options());
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, kExitLockFailed) << Describe(run);
    for (const std::string& part :
         {std::string("The device cannot be locked, so nothing is written to it: "),
          lockFile.string() + ": cannot open: Permission denied",
          std::string("owned by user 0, mode 0600")}) {
        EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << Describe(run);
    }
    EXPECT_EQ(dir.Read("nobody.bin").size(), 0u) << "not even the version query was sent";
    EXPECT_EQ(testing_support::WhyNotSilent(dir.Read("nobody.jsonl"), kSimPath), "");
    EXPECT_EQ(ModeOf(lockFile), 0600u) << "another user's file is left as it is";
}

}  // namespace
