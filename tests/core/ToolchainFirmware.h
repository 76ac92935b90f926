// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tiny Cortex-M firmware of tests/core/firmware/, built once per suite program with the
// toolchain found when the build was configured, and the forms objcopy and srec_cat write it
// in. Linux only: the tools are Debian's.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace toolchain_firmware {

struct Built {
    std::string missing;  // which tools are not installed; the tests are skipped then
    std::string problem;  // why the build failed
    std::string folder;   // holds blink.elf and blink.bin
    std::string elf;
    std::vector<std::uint8_t> binary;  // objcopy -O binary, gaps filled with FF
};

// One form of the firmware: the tool's arguments (with {elf}, {srec} and {out} standing for
// the files), the format it gives, and the base the image takes from it (the 16- and 24-bit
// forms cannot hold 0x08000000, so srec_cat moves them down).
struct Form {
    const char* name;
    const char* format;
    std::vector<std::string> command;
    std::uint64_t base;
};

const std::vector<Form>& Forms();

inline void PrintTo(const Form& form, std::ostream* out) {
    *out << form.name;
}

// Built at the first call.
const Built& Build();

// The form written by its tool; empty with `problem` set when the tool failed.
std::string Make(const Built& built, const Form& form, std::string& problem);

}  // namespace toolchain_firmware
