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

// The emulation's own work (every read and write on the node is a round trip to the testbed's
// thread) varies with the machine's load far more than the programs differ, so the two take
// turns, five runs each, and the medians are compared.
void AgainstStopAndWait(const std::string& file, const std::vector<std::uint8_t>& image) {
    constexpr int kRuns = 5;
    char vid[8];
    char pid[8];
    std::snprintf(vid, sizeof vid, "%04X", umock::kVendorId);
    std::snprintf(pid, sizeof pid, "%04X", umock::kProductId);
    std::vector<double> bareSeconds, bareCpu, toolSeconds, toolCpu;
    for (int run = 0; run < kRuns; ++run) {
        const ProgramCost bare =
            ProgramOnEmulatedDevice({TQ_STOP_AND_WAIT_PATH, vid, pid}, file, image);
        const ProgramCost tool = ProgramOnEmulatedDevice(
            {TQ_CLI_PATH, "update", "--quiet", "--vid", vid, "--pid", pid}, file, image);
        if (!bare.ok || !tool.ok) {
            std::printf("umockdev_stop_and_wait_error: %s\n",
                        bare.ok ? "the tool failed" : "the loop failed");
            return;
        }
        bareSeconds.push_back(bare.seconds);
        bareCpu.push_back(bare.cpuSeconds);
        toolSeconds.push_back(tool.seconds);
        toolCpu.push_back(tool.cpuSeconds);
    }
    const double bareTime = Median(bareSeconds), bareCpuTime = Median(bareCpu);
    const double toolTime = Median(toolSeconds), toolCpuTime = Median(toolCpu);
    std::printf("umockdev_stop_and_wait_seconds_median: %.3f\n", bareTime);
    std::printf("umockdev_stop_and_wait_cpu_seconds_median: %.3f\n", bareCpuTime);
    std::printf("umockdev_cli_update_seconds_median: %.3f\n", toolTime);
    std::printf("umockdev_cli_update_cpu_seconds_median: %.3f\n", toolCpuTime);
    std::printf("umockdev_cli_to_stop_and_wait_time_ratio: %.3f\n", toolTime / bareTime);
    std::printf("umockdev_cli_to_stop_and_wait_cpu_ratio: %.3f\n", toolCpuTime / bareCpuTime);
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
