// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: any bytes as update file text.

#include "tests/fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckUpdateText(data, size);
    return 0;
}
