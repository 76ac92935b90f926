// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: any bytes as pack's input, read as ELF.

#include "tests/fuzz/FirmwareFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckElfInput(data, size);
    return 0;
}
