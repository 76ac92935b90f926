// SPDX-License-Identifier: GPL-3.0-or-later
// Hundreds of updates back to back on the simulated device, each with random faults and
// unplugs. Every run must end, close the device and leave on it only the file's records;
// afterwards no thread and no file descriptor may be left behind.
//
//   tq_soak [RUNS] [SEED]      (defaults: 300 runs, a seed from the clock, printed)
// Prints "N passed, M failed".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

// The soak's device restarts within 2 ms; this long without its arrival means it is not
// coming back (a device that never comes back, or one that ran out of restarts).
constexpr std::chrono::milliseconds kRestartWait{250};

int CountEntries(const char* dir) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

SimScenario RandomScenario(std::mt19937& rng, std::uint32_t records) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    SimScenario s;
    s.startInUpdateMode = pick(2) == 0;
    s.restartMs = pick(3);
    s.answerLatencyMs = pick(4) == 0 ? pick(3) : 0;
    if (pick(8) == 0) s.comesBack = false;
    if (pick(10) == 0) {
        s.resetReplyAlways = true;
        s.maxRestarts = static_cast<std::uint32_t>(pick(3));
    }
    if (pick(6) == 0)
        s.unplugAfterBlock = static_cast<std::uint32_t>(1 + pick(static_cast<int>(records * 2)));
    if (pick(20) == 0) s.unplugAfterCommand = static_cast<std::uint32_t>(1 + pick(4));
    static const int kStatuses[] = {32, 33, 34, 35, 36, 37, 119, 0xEE};
    for (int n = pick(6); n > 0; --n) {
        SimRecordFault f;
        f.record = static_cast<std::uint32_t>(1 + pick(static_cast<int>(records)));
        f.attempt = static_cast<std::uint32_t>(1 + pick(6));
        switch (pick(4)) {
            case 0:
                f.kind = SimRecordFault::Kind::Silence;
                break;
            case 1:
                f.kind = SimRecordFault::Kind::Status;
                f.value = kStatuses[pick(8)];
                break;
            case 2:
                f.kind = SimRecordFault::Kind::Short;
                f.value = pick(10);
                break;
            default:
                f.kind = SimRecordFault::Kind::Slow;
                f.value = 200 + pick(100);
                break;
        }
        s.recordFaults.push_back(f);
    }
    return s;
}

// One run; empty when it held to every property, else what went wrong.
std::string SoakRun(const SimScenario& scenario, const std::string& file,
                    const std::vector<std::uint8_t>& image, std::string& transcript) {
    testing_support::SimRig rig(scenario);
    rig.Start();
    rig.dialog.ChooseUpdateFile(file);
    const UpdateOutcome outcome = rig.Update(kRestartWait);
    std::string problem;
    // A run that awaits a device that never comes back ends there; every other run ends.
    const bool ended = testing_support::EndedForGood(outcome);
    if (!ended && outcome != UpdateOutcome::RestartPending) problem = "the run did not end";
    if (ended && (rig.dialog.DeviceOpen() || rig.device.OpenHandles() != 0))
        problem = "the device stayed open";
    if (testing_support::RepeatsOfFileRecords(rig.device.AcceptedBytes(), image) < 0)
        problem = "the device holds a record not in the file";
    if (!problem.empty()) {
        problem += "; outcome ";
        problem += UpdateOutcomeName(outcome);
        transcript = rig.Transcript();
    }
    return problem;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed =
        argc > 2
            ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
            : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("soak: %d runs, seed %u\n", runs, seed);
    std::mt19937 rng(seed);

    testing_support::TempDir dir;
    std::vector<std::uint8_t> firmware(1500);
    for (auto& b : firmware) b = static_cast<std::uint8_t>(rng());
    const auto image = PackRecords(firmware, 100);  // 15 records of 104 bytes: 2 blocks each
    const std::string path = dir.Write("UH1_soak.led", FormatUpdateText(image));

    // One start-up first, so that what the C library makes once (the time zone for the log's
    // stamps and the like) is not counted as left behind.
    {
        testing_support::SimRig warm;
        warm.Start();
    }
    const int fdsBefore = CountEntries("/proc/self/fd");
    const int threadsBefore = CountEntries("/proc/self/task");

    int passed = 0;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        std::string transcript;
        const std::string problem = SoakRun(RandomScenario(rng, 15), path, image, transcript);
        if (problem.empty()) {
            ++passed;
        } else {
            ++failed;
            std::printf("run %d (seed %u): %s\n%s\n", run, seed, problem.c_str(),
                        transcript.c_str());
        }
    }
    const int fdsAfter = CountEntries("/proc/self/fd");
    const int threadsAfter = CountEntries("/proc/self/task");
    std::printf("file descriptors: %d before, %d after; threads: %d before, %d after\n", fdsBefore,
                fdsAfter, threadsBefore, threadsAfter);
    if (fdsAfter != fdsBefore || threadsAfter != threadsBefore) {
        std::printf("something was left behind\n");
        ++failed;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
