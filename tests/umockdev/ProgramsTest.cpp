// SPDX-License-Identifier: GPL-3.0-or-later
// The programs on the real backend under the emulated kernel: a whole update through the
// command line and through the window, and what each says about a node that cannot be
// opened.

#include <gtest/gtest.h>

#include "tests/support/LogLines.h"
#include "tests/support/Permissions.h"
#include "tests/support/Program.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

using std::chrono::seconds;
using testing_support::Contains;
using testing_support::Describe;
using testing_support::Has;
using testing_support::ProgramRun;
using testing_support::RunProgram;

struct ProgramCase {
    const char* name;
    std::vector<std::string> command;  // the file goes last
    const char* lastLine;              // of what the program shows of the log
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeUpdateBy : public testing::TestWithParam<ProgramCase> {};

// 131072 bytes through a restart; the device holds exactly the file afterwards.
TEST_P(WholeUpdateBy, LeavesExactlyTheFileOnTheDevice) {
    if (GetParam().command[0].empty()) GTEST_SKIP() << "built without the Qt window";
    const auto image = MakeImage();
    ASSERT_EQ(image.size(), 131072u);
    testing_support::TempDir dir;
    const std::string file = WriteUpdateFile(dir, image, GetParam().name);
    EmulatedKernel kernel;
    DeviceSetup setup = TargetDevice();
    EmulatedDevice& device = kernel.Add(setup);
    std::vector<std::string> command = GetParam().command;
    command.push_back(file);
    // The window's runtime folder, which Qt would otherwise make under /tmp and leave there.
    testing_support::TempDir runtime;
    const ProgramRun run = RunProgram(
        command, UnderTheKernel({.timeout = seconds(120),
                                 .environment = {"XDG_RUNTIME_DIR=" + runtime.Path().string()}}));
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(setup.firmware->Written() == image)
        << "the device holds " << setup.firmware->Written().size() << " bytes\n"
        << run.out;
    EXPECT_EQ(device.Nodes().size(), 2u);
    const auto lines = testing_support::LogLines(run.out);
    EXPECT_TRUE(Contains(lines, "Wait for the Update Device to restart...")) << run.out;
    EXPECT_TRUE(Contains(lines, GetParam().lastLine)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WholeUpdateBy,
    testing::Values(
        ProgramCase{"CommandLine", {TQ_CLI_PATH, "update"}, "The Target updates successfully!"},
        ProgramCase{"Window", {TQ_WINDOW_PATH}, "The Target updates successfully!"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// A node this user may not open: the window's log has the transport's lines for both
// handles, and the dialog learns why (no permission) from the platform.
TEST(LockedNode, GivesTheWindowsLinesAndTheReason) {
    UmockRig rig;
    DeviceSetup setup = TargetDevice();
    setup.nodeLocked = true;
    EmulatedDevice& device = rig.Kernel().Add(setup);
    std::vector<HidError> failures;
    rig.Dialog().SetOpenFailureObserver(
        [&](const std::string&, HidAccess, const HidError& e) { failures.push_back(e); });
    {
        testing_support::WithoutPermissionOverride user;
        rig.Start();
    }
    const auto lines = rig.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Device Connected.");
    EXPECT_TRUE(Contains(lines, "无效的写报告句柄，可能是打开设备时失败"))
        << rig.Dialog().LogText();
    EXPECT_TRUE(rig.ServeUntil([&] {
        return Contains(rig.Lines(), "无效的读报告句柄，可能是打开设备时失败");
    })) << rig.Dialog().LogText();
    EXPECT_TRUE(Contains(lines, "Error: The update device has no response!"));
    ASSERT_EQ(failures.size(), 2u);
    for (const HidError& e : failures) {
        EXPECT_EQ(e.kind, HidError::Kind::Access) << e.text;
        EXPECT_EQ(e.where, device.CurrentNode());
    }
}

// The command line says which node it could not open, why, and what to do, in its text and
// in its JSON error object.
TEST(LockedNode, GivesTheCommandLinesHint) {
    testing_support::TempDir dir;
    const std::string file = WriteUpdateFile(dir, MakeImage(600), "locked");
    EmulatedKernel kernel;
    DeviceSetup setup = TargetDevice();
    setup.nodeLocked = true;
    EmulatedDevice& device = kernel.Add(setup);
    const ProgramRun run = RunProgram({TQ_CLI_PATH, "update", "--json", file},
                                      UnderTheKernel({.withoutPermissionOverride = true}));
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Has(run.err, "cannot open " + device.StablePath() + " (" + device.CurrentNode() +
                                 ") for reading"))
        << run.err;
    EXPECT_TRUE(Has(run.err, "Install the udev rule")) << run.err;
    EXPECT_TRUE(Has(run.err, "replug")) << run.err;
    EXPECT_TRUE(Has(run.out, "\"kind\":\"access\"")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"code\":13")) << run.out;
    EXPECT_TRUE(Has(run.out, "\"node\":\"" + device.CurrentNode() + "\"")) << run.out;
    EXPECT_EQ(setup.firmware->Commands(), 0u) << "nothing reached the device";
}

}  // namespace
}  // namespace umock
