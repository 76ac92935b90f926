// SPDX-License-Identifier: GPL-3.0-or-later
// tq_umockdev_window FILE: the tool's window on the real backend, put together as
// travenquoridex-update puts it (Qt's loop, HidapiPlatform, the dialog window), with "Update"
// pressed on FILE as soon as the window is up. When the update has ended for good it prints
// the log box and exits with the outcome's exit status. The emulated-kernel tests run it
// under their kernel.

#include <QApplication>
#include <cstdio>

#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"
#include "engine/UpdateOutcome.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return kExitUsage;
    }
    const std::string file = argv[1];
    QtDispatcher dispatcher;
    HidapiPlatform platform(dispatcher);
    QtDialogWindow window(platform, dispatcher);
    int status = kExitRestartLost;
    bool ended = false;
    window.Dlg().SetOutcomeObserver([&](UpdateOutcome outcome) {
        if (outcome == UpdateOutcome::RestartPending) return;
        status = UpdateOutcomeExitStatus(outcome);
        ended = true;
        QCoreApplication::exit(0);
    });
    // The first show searches for the device before it returns; "Update" comes after that,
    // as a user's click would.
    window.show();
    window.Dlg().ChooseUpdateFile(file);
    window.UpdateButton()->click();
    // A restart ends the first run; the arrival resumes it in the loop.
    if (!ended) QApplication::exec();
    std::fputs(window.LogBox()->toPlainText().toStdString().c_str(), stdout);
    return status;
}
