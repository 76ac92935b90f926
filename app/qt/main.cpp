// travenquoridex-update: the desktop tool, on real hardware through hidapi and udev.

#include <QApplication>

#include "app/qt/MyUsbHidTestApp.h"
#include "app/qt/QtDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Lets a desktop match the running window to its menu entry (and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("travenquoridex-update"));
    QtDispatcher dispatcher;
    HidapiPlatform platform(dispatcher);
    return CMyUsbHidTestApp(platform, dispatcher).InitInstance();
}
