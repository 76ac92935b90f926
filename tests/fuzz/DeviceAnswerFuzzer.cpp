// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: any bytes as the device's answers to a whole update.

#include "tests/fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDeviceAnswers(data, size);
    return 0;
}
