// SPDX-License-Identifier: GPL-3.0-or-later
// The update of a full 131072-byte image on the simulated device in real time, at several
// answer latencies, against the time the device alone needs (blocks x latency); the host's
// CPU time per data block; the peak memory of the command line and of the window during an
// update. Prints "name: value" lines.

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/SimRig.h"

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void Transfer(const std::string& file, int latencyMs) {
    SimScenario scenario;
    scenario.startInUpdateMode = true;
    scenario.answerLatencyMs = latencyMs;
    testing_support::SimRig rig(scenario, SimulatedDevice::Clock::Real);
    rig.Start();
    rig.dialog.ChooseUpdateFile(file);
    const std::uint32_t blocksBefore = rig.device.DataBlocks();
    const double cpuBefore = CpuSeconds();
    const double dialogCpuBefore = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const UpdateOutcome outcome = rig.Update();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const double dialogCpu = ThreadCpuSeconds() - dialogCpuBefore;
    const std::uint32_t blocks = rig.device.DataBlocks() - blocksBefore;
    if (outcome != UpdateOutcome::Succeeded) {
        std::printf("transfer_latency_%dms_error: %s\n", latencyMs, UpdateOutcomeName(outcome));
        return;
    }
    std::printf("transfer_latency_%dms_seconds: %.3f\n", latencyMs, seconds);
    std::printf("transfer_latency_%dms_blocks: %u\n", latencyMs, blocks);
    if (latencyMs > 0) {
        const double bound = blocks * latencyMs / 1000.0;
        std::printf("transfer_latency_%dms_device_bound_seconds: %.3f\n", latencyMs, bound);
        std::printf("transfer_latency_%dms_ratio_to_device_bound: %.3f\n", latencyMs,
                    seconds / bound);
    }
    std::printf("transfer_latency_%dms_host_cpu_us_per_block: %.1f\n", latencyMs,
                cpu * 1e6 / blocks);
    // The whole process: the tool's three threads, and the simulated device's work, which runs
    // inside the tool's write and read threads where a real device's would be the kernel's.
    std::printf("transfer_latency_%dms_host_cpu_percent_of_one_core: %.2f\n", latencyMs,
                100.0 * cpu / seconds);
    // The dialog thread alone: the update procedure, framing, polling and painting.
    std::printf("transfer_latency_%dms_dialog_thread_cpu_percent_of_one_core: %.2f\n", latencyMs,
                100.0 * dialogCpu / seconds);
}

// Peak resident memory of a program's run, in KiB; -1 when it did not run to a clean end.
long PeakMemoryOf(const std::vector<std::string>& args) {
    const testing_support::ProgramRun run =
        testing_support::RunProgram(args, {.timeout = std::chrono::minutes(5)});
    if (!run.finished || run.exitCode != 0) return -1;
    return run.peakMemoryKiB;
}

}  // namespace

int main() {
    // The demo's window needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing_support::TempDir dir;
    // 2048 records of 64 bytes: the largest image.
    const std::string file =
        dir.Write("UH1_bench_transfer.led",
                  FormatUpdateText(PackRecords(testing_support::Firmware(2048 * 60, 3), 60)));
    for (int latency : {0, 1, 2}) Transfer(file, latency);
    std::printf("peak_memory_cli_update_KiB: %ld\n",
                PeakMemoryOf({TQ_CLI_PATH, "update", file, "--simulate", "--quiet"}));
    std::printf("peak_memory_window_update_KiB: %ld\n",
                PeakMemoryOf({TQ_DEMO_PATH, "--autorun", file, "--exit-when-done"}));
    return 0;
}
