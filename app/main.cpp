// travenquoridex-update: the desktop tool, on real hardware through hidapi and udev.

#include <QApplication>

#include "app/MyUsbHidTestApp.h"
#include "device/hidapi/HidapiPlatform.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    HidapiPlatform platform;
    return CMyUsbHidTestApp(platform).InitInstance();
}
