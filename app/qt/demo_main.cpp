// travenquoridex-update-demo: the tool's window on the simulated device, for trying the
// updater without hardware. "Open" starts in the bundled samples; the device answers with a
// few milliseconds of latency and takes a second and a half to restart, so the restart, the
// resume and the progress can be watched. Its options: device/sim/DemoSetup.h.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "device/sim/DemoSetup.h"
#include "device/sim/SimulatedDevice.h"

namespace {

QString SamplesDirectory() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {QString::fromUtf8(build_config::kSourceDir) + QStringLiteral("/samples"),
          here + QStringLiteral("/../share/travenquoridex/samples")}) {
        if (QFileInfo(candidate).isDir()) return QDir(candidate).absolutePath();
    }
    return QDir::homePath();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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
    dialog.SetFileDialogDirectory(SamplesDirectory());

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
