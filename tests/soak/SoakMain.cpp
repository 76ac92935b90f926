// Hundreds of updates back to back on the simulated device, each with random faults and
// unplugs. Every run must end, close the device and leave on it only the file's records;
// afterwards no thread and no file descriptor may be left behind.
//
//   tq_soak [RUNS] [SEED]      (defaults: 300 runs, a seed from the clock, printed)
// Prints "N passed, M failed".

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "BuildConfig.h"
#include "app/MyUsbHidTestAppDlg.h"
#include "device/LinkState.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdatePacker.h"
#include "tests/RecordCheck.h"

namespace {

int CountEntries(const char* dir) {
    return static_cast<int>(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed =
        argc > 2
            ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
            : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("soak: %d runs, seed %u\n", runs, seed);
    std::mt19937 rng(seed);

    QTemporaryDir dir;
    std::vector<std::uint8_t> firmware(1500);
    for (auto& b : firmware) b = static_cast<std::uint8_t>(rng());
    const auto image = PackRecords(firmware, 100);  // 15 records of 104 bytes: 2 blocks each
    const QString path = dir.filePath(QStringLiteral("UH1_soak.led"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(FormatUpdateText(image)));
    f.close();

    // Warm up Qt's own lazily made resources before counting.
    {
        SimulatedDevice warm({}, SimulatedDevice::Clock::Virtual, 1, 1);
        CMyUsbHidTestAppDlg d(warm);
        d.show();
        QApplication::processEvents();
    }
    const int fdsBefore = CountEntries("/proc/self/fd");
    const int threadsBefore = CountEntries("/proc/self/task");

    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    int passed = 0;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        const SimScenario scenario = RandomScenario(rng, 15);
        SimulatedDevice device(scenario, SimulatedDevice::Clock::Virtual, vid, pid);
        bool ended = false;
        UpdateOutcome outcome = UpdateOutcome::None;
        {
            CMyUsbHidTestAppDlg dialog(device);
            dialog.SetPollPause(device.Pause());
            dialog.SetOutcomeObserver([&](UpdateOutcome o) {
                outcome = o;
                ended = o != UpdateOutcome::RestartPending;
            });
            if (run % 2 == 0) dialog.show();
            dialog.RunStartUpSequence();
            dialog.ChooseUpdateFile(path);
            dialog.RunUpdate();
            QElapsedTimer timer;
            timer.start();
            // A restart that comes back resumes the run; one that does not ends it here.
            while (!ended && timer.elapsed() < 3000 &&
                   !(outcome == UpdateOutcome::RestartPending && timer.elapsed() > 100)) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            std::string problem;
            if (!ended && outcome != UpdateOutcome::RestartPending) problem = "the run did not end";
            if (ended && (g_bDeviceFound != 0 || device.OpenHandles() != 0))
                problem = "the device stayed open";
            if (testing_support::RepeatsOfFileRecords(device.AcceptedBytes(), image) < 0)
                problem = "the device holds a record not in the file";
            if (!problem.empty()) {
                ++failed;
                std::printf("run %d (seed %u): %s; outcome %s\n%s\n", run, seed, problem.c_str(),
                            UpdateOutcomeName(outcome), dialog.LogText().toUtf8().constData());
            } else {
                ++passed;
            }
        }
    }
    QApplication::processEvents();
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
