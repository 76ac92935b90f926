// SPDX-License-Identifier: GPL-3.0-or-later
// station on 1, 2, 4 and 8 simulated devices at once, each answering 1 ms late, against one
// device alone through update: the wall time of the whole run, and the processor time of the
// program (user and system, every thread) per device. Each device starts in its update mode,
// so the figures are those of the transfer of a full 131072-byte image. Prints "name: value"
// lines.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace {

using Clock = std::chrono::steady_clock;

// A bench of `devices` units on one hub, each with a serial number of its own.
std::string Scenario(int devices) {
    std::string text;
    for (int i = 1; i <= devices; ++i) {
        if (i > 1) text += "device usb-sim-1-" + std::to_string(i) + ":1.0\n";
        char serial[16];
        std::snprintf(serial, sizeof serial, "TQ-%04d", i);
        text += std::string("serial ") + serial + "\nlatency 1\nupdate-mode\n";
    }
    return text;
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
};

Measured Run(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const testing_support::ProgramRun run =
        testing_support::RunProgram(args, {.timeout = std::chrono::minutes(5)});
    Measured m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.ok = run.finished && run.exitCode == 0;
    m.cpuSeconds = run.cpuSeconds;
    if (!m.ok) std::fprintf(stderr, "%s\n", testing_support::Describe(run).c_str());
    return m;
}

}  // namespace

int main() {
    testing_support::TempDir dir;
    const std::string file =
        dir.Write("UH1_bench_station.led",
                  FormatUpdateText(PackRecords(testing_support::Firmware(2048 * 60, 5), 60)));

    const std::string one = dir.Write("one.scn", Scenario(1));
    const Measured alone = Run({TQ_CLI_PATH, "update", file, "--simulate=" + one, "--quiet"});
    if (!alone.ok) {
        std::printf("station_alone_error: update failed\n");
        return 1;
    }
    std::printf("station_one_device_alone_seconds: %.3f\n", alone.seconds);
    std::printf("station_one_device_alone_cpu_seconds: %.3f\n", alone.cpuSeconds);

    for (int devices : {1, 2, 4, 8}) {
        const std::string scenario =
            dir.Write("station" + std::to_string(devices) + ".scn", Scenario(devices));
        const Measured m =
            Run({TQ_CLI_PATH, "station", file, "--all", "--simulate=" + scenario, "--quiet"});
        const std::string name = "station_" + std::to_string(devices) + "_devices_";
        if (!m.ok) {
            std::printf("%serror: station failed\n", name.c_str());
            continue;
        }
        std::printf("%sseconds: %.3f\n", name.c_str(), m.seconds);
        std::printf("%sto_alone_time_ratio: %.3f\n", name.c_str(), m.seconds / alone.seconds);
        std::printf("%scpu_seconds_per_device: %.3f\n", name.c_str(), m.cpuSeconds / devices);
        std::printf("%scpu_per_device_to_alone_ratio: %.3f\n", name.c_str(),
                    m.cpuSeconds / devices / alone.cpuSeconds);
    }
    return 0;
}
