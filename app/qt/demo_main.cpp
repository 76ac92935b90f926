// travenquoridex-update-demo: the tool's window on the simulated device, for trying the
// updater without hardware. "Open" starts in the bundled samples; the device answers with a
// few milliseconds of latency and takes a second and a half to restart, so the restart, the
// resume and the progress can be watched.
//
//   --autorun FILE     choose FILE and press "Update" as soon as the window is up
//   --exit-when-done   close the window when the update has ended (for measurements)

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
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
    SimScenario scenario;
    scenario.answerLatencyMs = 2;
    scenario.restartMs = 1500;
    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    QtDispatcher dispatcher;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Real, vid, pid, dispatcher);

    QtDialogWindow dialog(device, dispatcher);
    dialog.SetFileDialogDirectory(SamplesDirectory());

    const QStringList args = QCoreApplication::arguments();
    const qsizetype autorun = args.indexOf(QStringLiteral("--autorun"));
    if (autorun > 0 && autorun + 1 < args.size()) {
        const QString file = args[autorun + 1];
        // Through the dispatcher, as a click would come: held while a command of the first
        // search waits, never run inside it.
        dispatcher.PostDelayed(std::chrono::milliseconds(300), [&dialog, file] {
            dialog.Dlg().ChooseUpdateFile(file.toStdString());
            dialog.UpdateButton()->click();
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
