// The update of a full 131072-byte image on the simulated device in real time, at several
// answer latencies, against the time the device alone needs (blocks x latency); the host's
// CPU time per data block; the peak memory of the command line and of the window during an
// update. Prints "name: value" lines.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/MyUsbHidTestAppDlg.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdatePacker.h"

extern char** environ;

namespace {

const char* kFile = "/tmp/UH1_bench_transfer.led";

void WriteImage() {
    std::vector<std::uint8_t> firmware(2048 * 60);
    std::uint32_t seed = 3;
    for (auto& b : firmware) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    QFile f(QString::fromLatin1(kFile));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(FormatUpdateText(PackRecords(firmware, 60))));
}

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

void Transfer(int latencyMs) {
    SimScenario scenario;
    scenario.startInUpdateMode = true;
    scenario.answerLatencyMs = latencyMs;
    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Real, vid, pid);
    CMyUsbHidTestAppDlg dialog(device);
    dialog.SetPollPause(device.Pause());
    dialog.RunStartUpSequence();
    dialog.ChooseUpdateFile(QString::fromLatin1(kFile));
    const std::uint32_t blocksBefore = device.DataBlocks();
    const double cpuBefore = CpuSeconds();
    const double dialogCpuBefore = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    dialog.RunUpdate();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    const double cpu = CpuSeconds() - cpuBefore;
    const double dialogCpu = ThreadCpuSeconds() - dialogCpuBefore;
    const std::uint32_t blocks = device.DataBlocks() - blocksBefore;
    if (dialog.LastOutcome() != UpdateOutcome::Succeeded) {
        std::printf("transfer_latency_%dms_error: %s\n", latencyMs,
                    UpdateOutcomeName(dialog.LastOutcome()));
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

// Peak resident memory of a child process, in KiB.
long PeakMemoryOf(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WriteImage();
    for (int latency : {0, 1, 2}) Transfer(latency);
    std::printf("peak_memory_cli_update_KiB: %ld\n",
                PeakMemoryOf({TQ_CLI_PATH, "update", kFile, "--simulate", "--quiet"}));
    std::printf("peak_memory_window_update_KiB: %ld\n",
                PeakMemoryOf({TQ_DEMO_PATH, "--autorun", kFile, "--exit-when-done"}));
    QFile::remove(QString::fromLatin1(kFile));
    return 0;
}
