// libFuzzer entry: any bytes as the device's answers to a whole update.

#include <QApplication>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);  // lives as long as the fuzzer
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDeviceAnswers(data, size);
    return 0;
}
