// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-update: the desktop tool, on real hardware through hidapi and udev.

#include <sysexits.h>

#include <QApplication>

#include "app/qt/MyUsbHidTestApp.h"
#include "app/qt/QtDispatcher.h"
#include "app/qt/WindowProgram.h"
#include "device/hidapi/HidapiPlatform.h"

namespace {

// Prepares the program's texts, answers --help or --version, opens the display, then runs the
// application object on the HID platform and dispatcher; what InitInstance returns becomes the
// exit status.
WindowProgram Program() {
    return {"travenquoridex-update",
            "travenquoridex-update [--help | --version]\n"
            "Writes new firmware into USB HID devices of the TRAVENQUORIDEX family: one window\n"
            "with \"Open\" (choose the update file), \"Update\" and \"Exit\", the log and a\n"
            "progress bar. The window takes no other arguments.\n"
            "\n"
            "  --help     print this help and exit\n"
            "  --version  print the version and the licence and exit\n"
            "\n"
            "Without a display, the command line runs the same update:\n"
            "  travenquoridex-cli update FILE\n",
            "The command line runs the same update from a terminal:\n  " + CommandLineTool() +
                " update FILE\n"};
}

}  // namespace

int main(int argc, char** argv) {
    const WindowProgram program = Program();
    // Comes before the display is opened, so both options also work where no window can open.
    if (const auto status = AnswerInfoOption(argc, argv, program)) return *status;
    // QApplication keeps the reference to argc, so main's own variable is passed, which outlives
    // it.
    const auto application = OpenDisplay(argc, argv, program);
    if (!application) return EX_UNAVAILABLE;
    // Lets a desktop match the running window to its menu entry (and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("travenquoridex-update"));
    // Made after the application and before the platform built on it; destruction runs in reverse,
    // so the platform goes first and the application last.
    QtDispatcher dispatcher;
    HidapiPlatform platform(dispatcher);
    return CMyUsbHidTestApp(platform, dispatcher, program.name).InitInstance();
}
