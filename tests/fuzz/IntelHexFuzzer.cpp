// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: any bytes as pack's input, read as Intel HEX.

#include "tests/fuzz/FirmwareFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckIntelHexInput(data, size);
    return 0;
}
