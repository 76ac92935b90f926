// SPDX-License-Identifier: GPL-3.0-or-later
// A 131072-byte update through the real Linux backend (hidapi, udev) on a device that an
// emulated kernel (umockdev) presents, against the same update on the simulated device in
// real time, in the same run; and how long after a removal in the middle of a transfer the
// procedure ends. Both devices start in their update mode and answer at once. And the yardstick
// a user would compare with: a bare hidapi stop-and-wait loop (tq_bench_stop_and_wait) and the
// command line's update, each a program of its own on the same emulated device and file, one
// after the other in the same run: their wall and processor times (user and system, every
// thread). Run it under umockdev-wrapper. Prints "name: value" lines.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/PollDispatcher.h"
#include "device/sim/SimulatedDevice.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/umockdev/UmockRig.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double EmulatedUpdate(const std::string& file, UpdateOutcome& outcome) {
    umock::FirmwareBehaviour behaviour;
    behaviour.restartsIntoUpdateMode = false;
    umock::UmockRig rig;
    rig.Kernel().Add(umock::TargetDevice(behaviour));
    rig.Start();
    const auto start = Clock::now();
    outcome = rig.Update(file);
    return Seconds(Clock::now() - start);
}

double SimulatedUpdate(const std::string& file, UpdateOutcome& outcome) {
    PollDispatcher loop;
    SimScenario scenario;
    scenario.startInUpdateMode = true;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Real, umock::kVendorId,
                           umock::kProductId, loop);
    HeadlessWindow window;
    CMyUsbHidTestAppDlg dialog(device, loop, window);
    dialog.OnShowWindow();
    dialog.ChooseUpdateFile(file);
    const auto start = Clock::now();
    dialog.RunUpdate();
    outcome = dialog.LastOutcome();
    return Seconds(Clock::now() - start);
}

double UnplugToEnd(const std::string& file) {
    umock::FirmwareBehaviour behaviour;
    behaviour.restartsIntoUpdateMode = false;
    behaviour.unplugAtBlock = 40;
    umock::UmockRig rig;
    umock::EmulatedDevice& device = rig.Kernel().Add(umock::TargetDevice(behaviour));
    rig.Start();
    rig.Update(file);
    return Seconds(rig.EndedAt() - device.UnpluggedAt());
}

struct ProgramCost {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
};

// `command` (the file last) as a program of its own on a fresh emulated device that starts in
// its update mode; ok when it ends well and the device holds exactly `image`.
ProgramCost ProgramOnEmulatedDevice(std::vector<std::string> command, const std::string& file,
                                    const std::vector<std::uint8_t>& image) {
    umock::FirmwareBehaviour behaviour;
    behaviour.restartsIntoUpdateMode = false;
    umock::EmulatedKernel kernel;
    const umock::DeviceSetup setup = umock::TargetDevice(behaviour);
    kernel.Add(setup);
    command.push_back(file);
    const auto start = Clock::now();
    const testing_support::ProgramRun run = testing_support::RunProgram(
        command, umock::UnderTheKernel({.timeout = std::chrono::minutes(5)}));
    ProgramCost cost;
    cost.seconds = Seconds(Clock::now() - start);
    cost.cpuSeconds = run.cpuSeconds;
    cost.ok = run.finished && run.exitCode == 0 && setup.firmware->Written() == image;
    if (!cost.ok) std::fprintf(stderr, "%s\n", testing_support::Describe(run).c_str());
    return cost;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Contender {
    std::string name;  // as it appears in the printed names
    std::vector<std::string> command;
    std::vector<double> seconds, cpuSeconds;
};

// The emulation's own work (every read and write on the node is a round trip to the testbed's
// thread) varies with the machine's load far more than the programs differ, so the programs
// take turns, kRuns each, and the medians are compared. Beside the loop and the update as a
// user runs it: the update without its history, which isolates the cost of the two appends and
// the file lock around them; and, when TQ_BENCH_OTHER_CLI names another build of the command
// line (an older commit, say), that build in the same turns, so that a regression is told
// from the machine's mood.
void AgainstStopAndWait(const std::string& file, const std::vector<std::uint8_t>& image) {
    constexpr int kRuns = 7;
    char vid[8];
    char pid[8];
    std::snprintf(vid, sizeof vid, "%04X", umock::kVendorId);
    std::snprintf(pid, sizeof pid, "%04X", umock::kProductId);
    const std::vector<std::string> update{"update", "--quiet", "--vid", vid, "--pid", pid};
    const auto cli = [&](const std::string& program, std::vector<std::string> extra) {
        std::vector<std::string> command{program};
        command.insert(command.end(), update.begin(), update.end());
        command.insert(command.end(), extra.begin(), extra.end());
        return command;
    };
    std::vector<Contender> contenders{
        {"stop_and_wait", {TQ_STOP_AND_WAIT_PATH, vid, pid}, {}, {}},
        {"cli_update", cli(TQ_CLI_PATH, {}), {}, {}},
        {"cli_update_no_history", cli(TQ_CLI_PATH, {"--no-history"}), {}, {}},
    };
    if (const char* other = std::getenv("TQ_BENCH_OTHER_CLI"); other && *other) {
        contenders.push_back({"other_cli_update", cli(other, {}), {}, {}});
    }
    for (int run = 0; run < kRuns; ++run) {
        for (Contender& c : contenders) {
            const ProgramCost cost = ProgramOnEmulatedDevice(c.command, file, image);
            if (!cost.ok) {
                std::printf("umockdev_stop_and_wait_error: %s failed\n", c.name.c_str());
                return;
            }
            c.seconds.push_back(cost.seconds);
            c.cpuSeconds.push_back(cost.cpuSeconds);
        }
    }
    const double loopTime = Median(contenders[0].seconds);
    const double loopCpu = Median(contenders[0].cpuSeconds);
    for (const Contender& c : contenders) {
        const char* n = c.name.c_str();
        std::printf("umockdev_%s_seconds_median: %.3f\n", n, Median(c.seconds));
        std::printf("umockdev_%s_cpu_seconds_median: %.3f\n", n, Median(c.cpuSeconds));
        if (&c == &contenders[0]) continue;
        // Each turn's own ratio, then their median: two programs of one turn ran within seconds
        // of each other, under much the same load.
        std::vector<double> timeRatios, cpuRatios;
        for (std::size_t i = 0; i < c.seconds.size(); ++i) {
            timeRatios.push_back(c.seconds[i] / contenders[0].seconds[i]);
            cpuRatios.push_back(c.cpuSeconds[i] / contenders[0].cpuSeconds[i]);
        }
        std::printf("umockdev_%s_to_stop_and_wait_time_ratio: %.3f (of medians %.3f)\n", n,
                    Median(timeRatios), Median(c.seconds) / loopTime);
        std::printf("umockdev_%s_to_stop_and_wait_cpu_ratio: %.3f (of medians %.3f)\n", n,
                    Median(cpuRatios), Median(c.cpuSeconds) / loopCpu);
    }
}

}  // namespace

int main() {
    testing_support::TempDir dir;
    const auto image = umock::MakeImage();
    const std::string file = umock::WriteUpdateFile(dir, image, "bench");
    UpdateOutcome emulatedOutcome = UpdateOutcome::None;
    UpdateOutcome simulatedOutcome = UpdateOutcome::None;
    const double emulated = EmulatedUpdate(file, emulatedOutcome);
    const double simulated = SimulatedUpdate(file, simulatedOutcome);
    if (emulatedOutcome != UpdateOutcome::Succeeded ||
        simulatedOutcome != UpdateOutcome::Succeeded) {
        std::printf("umockdev_update_error: %s / %s\n", UpdateOutcomeName(emulatedOutcome),
                    UpdateOutcomeName(simulatedOutcome));
        return 1;
    }
    std::printf("umockdev_update_%zu_bytes_seconds: %.3f\n", image.size(), emulated);
    std::printf("simulated_realtime_update_%zu_bytes_seconds: %.3f\n", image.size(), simulated);
    std::printf("umockdev_to_simulated_time_ratio: %.2f\n", emulated / simulated);
    std::printf("umockdev_unplug_at_block_40_to_end_ms: %.1f\n", UnplugToEnd(file) * 1000.0);
    AgainstStopAndWait(file, image);
    return 0;
}
