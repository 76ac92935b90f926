// travenquoridex-update-demo: the tool's window on the simulated device, for trying the
// updater without hardware. "Open" starts in the bundled samples; the device answers with a
// few milliseconds of latency and takes a second and a half to restart, so the restart, the
// resume and the progress can be watched.
//
//   --autorun FILE     choose FILE and press "Update" as soon as the window is up
//   --exit-when-done   close the window when the update has ended (for measurements)
//   --pause-at PERCENT with --autorun: the device answers the record sent while the bar shows
//                      PERCENT three seconds late, inside the tool's answer window, so the
//                      window can be looked at (or captured) there; "paused at N%" goes to
//                      standard output once the window shows it

#include <sysexits.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "app/qt/WindowProgram.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdateImage.h"

namespace {

// The bundled samples: in the source tree while the demo runs from its build, else where the
// package puts them beside the program. Empty where there are none.
std::filesystem::path SamplesDirectory() {
    std::error_code error;
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const std::filesystem::path& candidate :
         {std::filesystem::path(build_config::kSourceDir) / "samples",
          here / "../share/travenquoridex/samples"}) {
        if (std::filesystem::is_directory(candidate, error)) {
            return std::filesystem::weakly_canonical(candidate, error);
        }
    }
    return {};
}

WindowProgram Program() {
    const std::filesystem::path sample = SamplesDirectory() / "UH1_sample.led";
    return {"travenquoridex-update-demo",
            "travenquoridex-update-demo [--autorun FILE [--pause-at PERCENT]] [--exit-when-done]\n"
            "The window of travenquoridex-update on a simulated device, to try the updater\n"
            "without hardware: \"Open\" starts in the samples; choose UH1_sample.led, press\n"
            "\"Update\".\n"
            "\n"
            "  --autorun FILE       choose FILE and press \"Update\" as soon as the window is up\n"
            "  --exit-when-done     close the window when the update has ended\n"
            "  --pause-at PERCENT   with --autorun: the device answers the record sent at\n"
            "                       PERCENT three seconds late; \"paused at N%\" is printed\n"
            "                       once the window shows it\n"
            "  --help               print this help and exit\n"
            "  --version            print the version and the licence and exit\n",
            "The same update on the simulated device runs in a terminal:\n  " + CommandLineTool() +
                " update " + sample.string() + " --simulate\n"};
}

// Where the transfer of an update file holds still: the record sent while the bar shows at
// least `percent`, counted from 1 as the device counts the records it judges, and how many of
// the image's bytes have been acknowledged by then.
struct PausePoint {
    std::uint32_t record = 0;
    std::uint32_t acknowledged = 0;
    int shown = 0;  // the percentage on the bar meanwhile
};

std::optional<PausePoint> FindPausePoint(const QString& file, int percent) {
    auto image = std::make_unique<UpdateImage>();
    const std::string path = file.toStdString();
    const std::string name = std::filesystem::path(path).filename().string();
    if (LoadUpdateImage(path, name, *image) != LoadOutcome::Loaded ||
        JudgeUpdateImage(*image) != ImageVerdict::Good) {
        return std::nullopt;
    }
    PausePoint point{1, 0, 0};
    while (point.acknowledged < image->size) {
        // The bar's percentage, as the transfer works it out before sending a record.
        point.shown = static_cast<int>(point.acknowledged * 100 / image->size);
        if (point.shown >= percent) return point;
        point.acknowledged += RecordSizeAt(*image, point.acknowledged);
        ++point.record;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const WindowProgram program = Program();
    if (const auto status = AnswerInfoOption(argc, argv, program)) return *status;
    const auto application = OpenDisplay(argc, argv, program);
    if (!application) return EX_UNAVAILABLE;
    SimScenario scenario;
    scenario.answerLatencyMs = 2;
    scenario.restartMs = 1500;

    const QStringList args = QCoreApplication::arguments();
    const qsizetype autorun = args.indexOf(QStringLiteral("--autorun"));
    const bool autorunFile = autorun > 0 && autorun + 1 < args.size();
    const qsizetype pauseAt = args.indexOf(QStringLiteral("--pause-at"));
    std::optional<PausePoint> pause;
    if (pauseAt > 0) {
        bool number = false;
        const int percent = pauseAt + 1 < args.size() ? args[pauseAt + 1].toInt(&number) : 0;
        if (!autorunFile || !number || percent < 0 || percent > 100) {
            std::fprintf(stderr,
                         "--pause-at takes a percentage from 0 to 100, with --autorun FILE\n");
            return 64;
        }
        pause = FindPausePoint(args[autorun + 1], percent);
        // Late, not silent: the answer comes inside the 250 looks the tool waits for it, so
        // the update goes on afterwards as if the device had been slow once.
        if (pause) {
            scenario.recordFaults.push_back({pause->record, 1, SimRecordFault::Kind::Slow, 3000});
        } else {
            std::fprintf(stderr, "--pause-at: no record of %s goes out at %d%%; no pause\n",
                         qPrintable(args[autorun + 1]), percent);
        }
    }
    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    QtDispatcher dispatcher;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Real, vid, pid, dispatcher);

    QtDialogWindow dialog(device, dispatcher);
    const std::filesystem::path samples = SamplesDirectory();
    dialog.SetFileDialogDirectory(samples.empty() ? QDir::homePath()
                                                  : QString::fromStdString(samples.string()));

    if (autorunFile) {
        const QString file = args[autorun + 1];
        // Through the dispatcher, as a click would come: held while a command of the first
        // search waits, never run inside it.
        dispatcher.PostDelayed(std::chrono::milliseconds(300), [&dialog, file] {
            dialog.Dlg().ChooseUpdateFile(file.toStdString());
            dialog.UpdateButton()->click();
        });
    }
    if (pause) {
        dialog.Dlg().SetProgressObserver([&pause](std::uint32_t accepted, std::uint32_t) {
            if (accepted != pause->acknowledged) return;
            // Said from the loop, which the window serves while the late answer is awaited:
            // by then the bar has been painted at its new place.
            QTimer::singleShot(0, [shown = pause->shown] {
                std::printf("paused at %d%%\n", shown);
                std::fflush(stdout);
            });
        });
    }
    if (args.contains(QStringLiteral("--exit-when-done"))) {
        dialog.Dlg().SetOutcomeObserver([&dialog](UpdateOutcome outcome) {
            if (outcome != UpdateOutcome::RestartPending) dialog.done(QDialog::Accepted);
        });
    }
    dialog.exec();
    return 0;
}
