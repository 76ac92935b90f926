// SPDX-License-Identifier: GPL-3.0-or-later
// pack of the largest image the update file takes (records of 60 bytes) from each format,
// beside the tool a user would otherwise run to turn the same input into a binary: srec_cat
// for HEX and S-record, arm-none-eabi-objcopy for the ELF. Wall and CPU time (the best of
// several runs) and peak memory of each. Prints "name: value" lines.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace {

constexpr int kRuns = 7;

struct Best {
    double cpuSeconds = 1e9;
    long peakKiB = 0;
    bool ok = true;
};

Best Measure(const std::vector<std::string>& args) {
    Best best;
    for (int i = 0; i < kRuns; ++i) {
        const testing_support::ProgramRun run = testing_support::RunProgram(args);
        if (!run.finished || run.exitCode != 0) {
            std::fprintf(stderr, "%s\n%s", testing_support::CommandLine(args).c_str(),
                         testing_support::Describe(run).c_str());
            best.ok = false;
            return best;
        }
        best.cpuSeconds = std::min(best.cpuSeconds, run.cpuSeconds);
        best.peakKiB = std::max(best.peakKiB, run.peakMemoryKiB);
    }
    return best;
}

void Print(const std::string& name, const Best& b) {
    if (!b.ok) {
        std::printf("%s_error: failed\n", name.c_str());
        return;
    }
    std::printf("%s_cpu_ms: %.1f\n", name.c_str(), b.cpuSeconds * 1000);
    std::printf("%s_peak_kib: %ld\n", name.c_str(), b.peakKiB);
}

}  // namespace

int main() {
    testing_support::TempDir dir;
    const std::size_t size = LargestFirmware(kUpdateImageCapacity, 60);
    const auto firmware = testing_support::Firmware(size, 5);
    const std::string bin = dir.Write("fw.bin", testing_support::AsText(firmware));
    const std::string hex = dir.File("fw.hex");
    const std::string srec = dir.File("fw.srec");
    const std::string elf = dir.File("fw.elf");
    const std::string script =
        dir.Write("fw.ld", "SECTIONS { . = 0x08000000; .data : { *(.data) } }\n");
    const bool made =
        Measure({TQ_SREC_CAT, bin, "-binary", "-offset", "0x08000000", "-o", hex, "-Intel"}).ok &&
        Measure({TQ_SREC_CAT, bin, "-binary", "-offset", "0x08000000", "-o", srec, "-Motorola",
                 "-address-length=4"})
            .ok &&
        Measure({TQ_ARM_OBJCOPY, "-I", "binary", "-O", "elf32-littlearm", bin, dir.File("fw.o")})
            .ok &&
        Measure({TQ_ARM_LD, "-T", script, dir.File("fw.o"), "-o", elf}).ok;
    if (!made) {
        std::printf("pack_bench_error: srec_cat, arm-none-eabi-objcopy or -ld failed\n");
        return 1;
    }
    std::printf("pack_image_bytes: %zu\n", size);
    // What every run of the command line costs before it reads anything.
    Print("cli_version", Measure({TQ_CLI_PATH, "--version"}));
    const std::string out = dir.File("UH1_fw.led");
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> convert;  // the other tool, to a binary
    } forms[] = {
        {"hex", hex, {TQ_SREC_CAT, hex, "-Intel", "-o", dir.File("hex.bin"), "-binary"}},
        {"srec", srec, {TQ_SREC_CAT, srec, "-Motorola", "-o", dir.File("srec.bin"), "-binary"}},
        {"elf", elf, {TQ_ARM_OBJCOPY, "-O", "binary", elf, dir.File("elf.bin")}},
        {"bin", bin, {}},
    };
    for (const auto& form : forms) {
        std::vector<std::string> pack = {TQ_CLI_PATH, "pack", form.input, "-o", out, "--quiet"};
        if (std::string(form.name) == "bin") pack.insert(pack.end(), {"--base", "0x08000000"});
        Print(std::string("pack_") + form.name, Measure(pack));
        if (!form.convert.empty()) {
            Print(std::string(form.convert[0].find("objcopy") != std::string::npos ? "objcopy_"
                                                                                   : "srec_cat_") +
                      form.name,
                  Measure(form.convert));
        }
    }
    return 0;
}
