// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry: any bytes as pack's input, read as Motorola S-record.

#include "tests/fuzz/FirmwareFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSRecordInput(data, size);
    return 0;
}
