// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-update-demo: the tool's window on the simulated device, for trying the
// updater without hardware. "Open" starts in the bundled samples; the device answers with a
// few milliseconds of latency and takes a second and a half to restart, so the restart, the
// resume and the progress can be watched. Its options: app/demo/DemoSetup.h.

#include <sysexits.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "app/qt/WindowProgram.h"
#include "app/demo/DemoSetup.h"
#include "device/sim/SimulatedDevice.h"
#include "dialog/WindowHistory.h"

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

}  // namespace

int main(int argc, char** argv) {
    const WindowProgram program = Program();
    if (const auto status = AnswerInfoOption(argc, argv, program)) return *status;
    const auto application = OpenDisplay(argc, argv, program);
    if (!application) return EX_UNAVAILABLE;
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    std::string error;
    std::string warning;
    const std::optional<DemoSetup> setup = ReadDemoArguments(args, error, warning);
    if (!setup) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 64;
    }
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    QtDispatcher dispatcher;
    SimulatedDevice device(setup->scenario, SimulatedDevice::Clock::Real, vid, pid, dispatcher);

    QtDialogWindow dialog(device, dispatcher);
    const WindowHistory history(dialog.Dlg(),
                                std::string(program.name) + " " + build_config::kVersion);
    const std::filesystem::path samples = SamplesDirectory();
    dialog.SetFileDialogDirectory(samples.empty() ? QDir::homePath()
                                                  : QString::fromStdString(samples.string()));

    if (!setup->autorun.empty()) {
        // Through the dispatcher, as a click would come: held while a command of the first
        // search waits, never run inside it.
        dispatcher.PostDelayed(std::chrono::milliseconds(300), [&dialog, file = setup->autorun] {
            dialog.Dlg().ChooseUpdateFile(file);
            dialog.UpdateButton()->click();
        });
    }
    if (const std::optional<DemoPause> pause = setup->pause) {
        dialog.Dlg().SetProgressObserver([pause](std::uint32_t accepted, std::uint32_t) {
            if (accepted != pause->acknowledged) return;
            // Said from the loop, which the window serves while the late answer is awaited:
            // by then the bar has been painted at its new place.
            QTimer::singleShot(0, [shown = pause->shown] {
                std::printf("paused at %d%%\n", shown);
                std::fflush(stdout);
            });
        });
    }
    if (setup->exitWhenDone) {
        dialog.Dlg().SetOutcomeObserver([&dialog](UpdateOutcome outcome) {
            if (outcome != UpdateOutcome::RestartPending) dialog.done(QDialog::Accepted);
        });
    }
    dialog.exec();
    return 0;
}
