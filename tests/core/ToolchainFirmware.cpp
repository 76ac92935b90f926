// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/ToolchainFirmware.h"

#include <memory>

#include "tests/support/Program.h"

namespace toolchain_firmware {

namespace {

// Builds the test firmware with the ARM toolchain and rewrites it in each form the format tests
// read. Forms() is the table of tool commands, Build() compiles and converts once into a temporary
// folder, and Make() runs one form's command on those files and returns the bytes written. Nothing
// here throws on its own account: missing tools and failed runs come back as text. A caller
// therefore checks `missing`, then `problem`, before Make(), which relies on the paths Build() has
// filled in.
constexpr const char* kGcc = TQ_ARM_GCC;
constexpr const char* kObjcopy = TQ_ARM_OBJCOPY;
constexpr const char* kSrecCat = TQ_SREC_CAT;
constexpr const char* kSources = TQ_FIRMWARE_SOURCES;

// Replaces the first occurrence only and returns text without `from` unchanged, so Make() can pass
// every argument through it.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Runs a tool; its failure, with what it printed, in `problem`.
bool Run(const std::vector<std::string>& args, std::string& problem) {
    const testing_support::ProgramRun run = testing_support::RunProgram(args);
    // On success `problem` keeps whatever it held before.
    if (run.finished && run.exitCode == 0) return true;
    problem = testing_support::CommandLine(args) + "\n" + testing_support::Describe(run);
    return false;
}

std::string Missing() {
#ifdef _WIN32
    // Under Wine the same suite packs fixtures; the toolchain's forms are made on Linux.
    return "arm-none-eabi-gcc and srec_cat are Debian's: the Linux suites build this firmware";
#endif
    std::string missing;
    for (const auto* tool : {kGcc, kObjcopy, kSrecCat}) {
        // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing.
        if (std::string(tool).empty() || std::string(tool).ends_with("NOTFOUND")) {
            missing =
                "arm-none-eabi-gcc, arm-none-eabi-objcopy or srec_cat is not installed "
                "(gcc-arm-none-eabi, binutils-arm-none-eabi, srecord: scripts/install-deps)";
        }
    }
    return missing;
}

struct Folder {
    testing_support::TempDir dir;
    Built built;
};

}  // namespace

const std::vector<Form>& Forms() {
    // `base` has to agree with the -offset beside it: for SrecCatHexSegment, 0x08000000 -
    // 0x07FF0800 = 0xF800, which puts 0x800 bytes below the 64 KiB boundary and the rest above.
    static const std::vector<Form> forms = {
        {"ObjcopyElf", "elf", {}, 0x08000000},
        {"ObjcopyBinary",
         "bin",
         {kObjcopy, "-O", "binary", "--gap-fill", "0xff", "{elf}", "{out}"},
         0x08000000},
        {"ObjcopyHex", "hex", {kObjcopy, "-O", "ihex", "{elf}", "{out}"}, 0x08000000},
        {"ObjcopySrec", "srec", {kObjcopy, "-O", "srec", "{elf}", "{out}"}, 0x08000000},
        {"SrecCatS19",
         "srec",
         {kSrecCat, "{srec}", "-Motorola", "-offset", "-0x08000000", "-o", "{out}", "-Motorola",
          "-address-length=2", "-obs=16"},
         0},
        {"SrecCatS28",
         "srec",
         {kSrecCat, "{srec}", "-Motorola", "-offset", "-0x08000000", "-o", "{out}", "-Motorola",
          "-address-length=3", "-obs=32"},
         0},
        {"SrecCatS37",
         "srec",
         {kSrecCat, "{srec}", "-Motorola", "-o", "{out}", "-Motorola", "-address-length=4",
          "-obs=64"},
         0x08000000},
        // Type 04 records (32-bit linear addresses) with long records.
        {"SrecCatHexLinear",
         "hex",
         {kSrecCat, "{srec}", "-Motorola", "-o", "{out}", "-Intel", "-obs=64"},
         0x08000000},
        // Type 02 records (20-bit segment addresses), the data across a 64 KiB boundary.
        {"SrecCatHexSegment",
         "hex",
         {kSrecCat, "{srec}", "-Motorola", "-offset", "-0x07FF0800", "-o", "{out}", "-Intel",
          "-address-length=3", "-obs=32"},
         0xF800},
    };
    return forms;
}

const Built& Build() {
    // Runs once per process. A failure is kept as well, so later calls report it again without
    // another attempt.
    static const std::unique_ptr<Folder> folder = [] {
        auto f = std::make_unique<Folder>();
        Built& b = f->built;
        b.missing = Missing();
        if (!b.missing.empty()) return f;
        b.folder = f->dir.Path().string();
        b.elf = f->dir.File("blink.elf");
        const std::string sources = kSources;
        // The chain stops at the first failure, so `problem` names that tool. The ELF comes first
        // because both objcopy runs read it; blink.srec is the input of the srec_cat forms.
        if (!Run({kGcc, "-mcpu=cortex-m3", "-mthumb", "-Os", "-nostdlib", "-ffreestanding", "-T",
                  sources + "/blink.ld", sources + "/blink.c", "-o", b.elf},
                 b.problem) ||
            !Run({kObjcopy, "-O", "binary", "--gap-fill", "0xff", b.elf, f->dir.File("blink.bin")},
                 b.problem) ||
            !Run({kObjcopy, "-O", "srec", b.elf, f->dir.File("blink.srec")}, b.problem)) {
            return f;
        }
        const std::string binary = f->dir.Read("blink.bin");
        b.binary.assign(binary.begin(), binary.end());
        return f;
    }();
    return folder->built;
}

std::string Make(const Built& built, const Form& form, std::string& problem) {
    if (form.command.empty()) return testing_support::ReadFile(built.elf);
    // Named after the form, without an extension, so that no form overwrites another.
    const std::string out = built.folder + "/" + form.name;
    std::vector<std::string> args;
    for (const std::string& arg : form.command) {
        args.push_back(Replaced(
            Replaced(Replaced(arg, "{elf}", built.elf), "{srec}", built.folder + "/blink.srec"),
            "{out}", out));
    }
    if (!Run(args, problem)) return {};
    return testing_support::ReadFile(out);
}

}  // namespace toolchain_firmware
