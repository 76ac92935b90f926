// SPDX-License-Identifier: GPL-3.0-or-later
// Several devices on one emulated hub, through the command line on the real backend: station
// follows every device through a restart that all of them make at once, each onto a new node,
// and gives each port its own verdict; update refuses to guess among two and writes nothing,
// and with --path writes into that one alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/LogLines.h"
#include "tests/support/Program.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing_support::Describe;
using testing_support::Has;
using testing_support::ProgramRun;
using testing_support::RunProgram;

// The emulation serves every device from one thread: a device that answered at once would
// leave the others waiting behind it, which real devices on a hub never do.
constexpr milliseconds kAnswerDelay{3};
// Long enough that every device is away at the same moment: the lanes send their update
// requests within a few answers of each other.
constexpr milliseconds kGoneFor{700};

std::string PortPath(int port) {
    return "pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
}

FirmwareBehaviour RestartingLate() {
    FirmwareBehaviour b;
    b.answerDelay = kAnswerDelay;
    b.restartGoneFor = kGoneFor;
    return b;
}

// The last line of a --json run that has this "type", parsed; null when there is none.
nlohmann::json LastObject(const std::string& out, const std::string& type) {
    nlohmann::json found;
    for (const std::string& line : testing_support::LogLines(out)) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("type", "") == type) found = j;
    }
    return found;
}

// Four units restart into their update mode at the same moment, each onto a new hidraw node,
// and each lane must hear its own device come back among the others' arrivals. Three take the
// file whole; the last refuses its second record, so a verdict given to the wrong port, or
// one lane's answers read by another, shows in the summary or in what a device holds.
TEST(Station, FollowsEveryDeviceThroughRestartsAtOnce) {
    const auto image = MakeImage(200 * 60);
    testing_support::TempDir dir;
    const std::string file = WriteUpdateFile(dir, image, "station");
    EmulatedKernel kernel;
    struct Unit {
        DeviceSetup setup;
        EmulatedDevice* device;
        const char* outcome;
        int exit;
    };
    std::vector<Unit> units;
    for (int port = 1; port <= 4; ++port) {
        FirmwareBehaviour b = RestartingLate();
        const bool rejects = port == 4;
        if (rejects) {
            for (std::uint32_t attempt = 1; attempt <= 5; ++attempt)
                b.statusFaults.push_back({2, attempt, UPDATE_STATUS_ERASE_ERROR});
        }
        DeviceSetup setup = TargetDevice(b, PortPath(port));
        EmulatedDevice& device = kernel.Add(setup);
        units.push_back({setup, &device, rejects ? "rejected" : "succeeded", rejects ? 71 : 0});
    }

    const ProgramRun run = RunProgram({TQ_CLI_PATH, "station", file, "--all", "--json"},
                                      UnderTheKernel({.timeout = seconds(120)}));
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 71) << "the first device in path order that failed\n" << Describe(run);

    std::vector<std::chrono::steady_clock::time_point> removals;
    for (const Unit& u : units) removals.push_back(u.device->UnpluggedAt());
    const auto [first, last] = std::minmax_element(removals.begin(), removals.end());
    EXPECT_LT(*last - *first, kGoneFor) << "the restarts did not overlap: the case shows nothing";

    const nlohmann::json summary = LastObject(run.out, "summary");
    ASSERT_TRUE(summary.is_object()) << run.out;
    ASSERT_EQ(summary["devices"].size(), units.size()) << summary.dump();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        const nlohmann::json& verdict = summary["devices"][i];
        SCOPED_TRACE(u.device->StablePath());
        EXPECT_EQ(verdict.value("device", ""), u.device->StablePath()) << summary.dump();
        EXPECT_EQ(verdict.value("outcome", ""), u.outcome) << summary.dump();
        EXPECT_EQ(verdict.value("exit", -1), u.exit) << summary.dump();
        EXPECT_EQ(u.device->Nodes().size(), 2u) << "one restart, one new node";
        const std::vector<std::uint8_t> written = u.setup.firmware->Written();
        if (u.exit == 0) {
            EXPECT_TRUE(written == image)
                << "the device holds " << written.size() << " bytes of " << image.size();
        } else {
            // The first record and nothing else: each record is 64 bytes.
            EXPECT_TRUE(written == std::vector<std::uint8_t>(image.begin(), image.begin() + 64))
                << "the device holds " << written.size() << " bytes";
        }
    }
}

// Two units of the tool's identity on ports of their own.
class TwoDevices : public testing::Test {
  protected:
    TwoDevices()
        : m_file(WriteUpdateFile(m_dir, m_image, "two")),
          m_first(TargetDevice(RestartingLate(), PortPath(2))),
          m_second(TargetDevice(RestartingLate(), PortPath(3))),
          m_firstDevice(m_kernel.Add(m_first)),
          m_secondDevice(m_kernel.Add(m_second)) {}

    ProgramRun Update(std::vector<std::string> options) {
        std::vector<std::string> command = {TQ_CLI_PATH, "update", m_file};
        command.insert(command.end(), options.begin(), options.end());
        return RunProgram(command, UnderTheKernel({.timeout = seconds(120)}));
    }

    const std::vector<std::uint8_t> m_image = MakeImage(100 * 60);
    testing_support::TempDir m_dir;
    const std::string m_file;
    EmulatedKernel m_kernel;
    DeviceSetup m_first;
    DeviceSetup m_second;
    EmulatedDevice& m_firstDevice;
    EmulatedDevice& m_secondDevice;
};

// Neither is chosen: the program names both and stops before its first report to either,
// the version query included.
TEST_F(TwoDevices, UpdateWithoutAChoiceWritesToNeither) {
    const ProgramRun run = Update({});
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_TRUE(Has(run.err, m_firstDevice.StablePath())) << run.err;
    EXPECT_TRUE(Has(run.err, m_secondDevice.StablePath())) << run.err;
    EXPECT_EQ(m_first.firmware->Commands(), 0u);
    EXPECT_EQ(m_second.firmware->Commands(), 0u);
    EXPECT_EQ(m_first.firmware->DataBlocks() + m_second.firmware->DataBlocks(), 0u);
}

// The second by its port: it is followed through its restart and takes the file; the first
// hears nothing at all.
TEST_F(TwoDevices, UpdateByPathWritesIntoThatOneAlone) {
    const ProgramRun run = Update({"--path", m_secondDevice.StablePath()});
    ASSERT_TRUE(run.finished) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(m_second.firmware->Written() == m_image)
        << "the device holds " << m_second.firmware->Written().size() << " bytes\n"
        << run.out;
    EXPECT_EQ(m_secondDevice.Nodes().size(), 2u);
    EXPECT_EQ(m_first.firmware->Commands(), 0u);
    EXPECT_EQ(m_first.firmware->DataBlocks(), 0u);
    EXPECT_EQ(m_firstDevice.Nodes().size(), 1u) << "the other device never restarted";
}

}  // namespace
}  // namespace umock
