// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/History.h"
#include "cli/PackCommand.h"
#include "cli/Platform.h"
#include "cli/StationCommand.h"
#include "cli/UpdateCommand.h"
#include "cli/UpdateFile.h"
#include "cli/WholeFile.h"
#include "device/DeviceLock.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"

namespace {

// Defines the table of commands and the bodies of two of them, check and list; the run functions
// of the other rows come from the included headers. A caller takes a row from CliCommands or
// FindCliCommand and calls its run, whose return value is the exit status. Both commands here
// answer either as JSON through the reporter or as plain text on stdout, and neither starts an
// update: check works on the file alone, list on one enumeration of the interfaces.
int RunCheckCommand(const CliOptions& options, Reporter& reporter) {
    const std::string& path = options.file;
    const UpdateFileExamination file = ExamineUpdateFile(path);
    const std::string& problem = file.problem;
    const UpdateImage* image = file.image.get();
    const VerifyResult& verified = file.verified;
    const int code = problem.empty() ? kExitOk : kExitBadFile;
    if (reporter.JsonMode()) {
        // The fingerprint fields are the base object and the keys below are added to it, so a key
        // set here replaces a fingerprint of the same name.
        nlohmann::json o = FingerprintFields(file);
        o["type"] = "check";
        o["file"] = path;
        o["ok"] = problem.empty();
        if (!problem.empty()) o["problem"] = problem;
        if (!verified.ok) o["badOffset"] = verified.badOffset;
        // The test of loaded has to come first: image is a plain pointer out of file.image, and
        // only a loaded file lets it be followed.
        if (file.loaded == LoadOutcome::Loaded && !image->stop.atEnd) {
            o["stop"] = {{"line", image->stop.line},
                         {"column", image->stop.column},
                         {"offset", image->stop.offset},
                         {"digitsFollow", image->stop.digitsFollow}};
        }
        reporter.Json(o);
        reporter.Result(problem.empty() ? "ok" : "bad-file", code);
    } else if (problem.empty()) {
        // Quiet drops the lines of success only; the problem in the last branch is told either
        // way. Image is followed here without a test of loaded, so an empty problem has to mean
        // that an image was loaded.
        if (!reporter.Quiet()) {
            std::printf("%s: %u bytes, %u records, every checksum good\n", path.c_str(),
                        image->size, verified.records);
            // A quiet end before the end of the text (a comment, say) is worth knowing.
            if (!image->stop.atEnd) {
                std::printf("%s: the reading ended at %s; no byte values follow\n", path.c_str(),
                            StopPlace(image->stop).c_str());
            }
            // Printed with fputs because the text is no format string; fputs adds no line break,
            // so the lines bring their own.
            std::fputs(FingerprintLines(file).c_str(), stdout);
        }
    } else {
        reporter.Error(path + ": " + problem);
    }
    return code;
}

// Why list marks no interface: none of the ID at all, or some that the path or serial number
// asked for rules out, which the user would otherwise take for no device plugged in.
std::string NoneChosen(const std::vector<HidInterfaceInfo>& interfaces,
                       const TargetCriteria& criteria, const CliPlatform& p) {
    const std::string id = p.vendorId + ":" + p.productId;
    // Without path and serial the rest of the criteria still holds, so the count is of the devices
    // that only those two can have ruled out.
    TargetCriteria anyOfTheId = criteria;
    anyOfTheId.path.clear();
    anyOfTheId.serial.clear();
    const std::size_t ofTheId = MatchingTargets(interfaces, anyOfTheId).size();
    if (ofTheId == 0) return "no interface with the ID " + id + " is present";
    // Both wordings stop after "but none" and need an ending from below: two devices and an
    // unmatched serial X give "2 devices F7E1:7D1E are present, but none with serial X".
    std::string text = ofTheId == 1
                           ? "1 device " + id + " is present, but none"
                           : std::to_string(ofTheId) + " devices " + id + " are present, but none";
    // At least one of the two endings applies when nothing matched: with both empty, anyOfTheId
    // would equal criteria and would have found nothing either.
    if (!criteria.path.empty()) text += " at " + criteria.path;
    if (!criteria.serial.empty()) text += " with serial " + criteria.serial;
    return text;
}

int RunListCommand(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    // Enumerated once, so that the devices counted by NoneChosen are the same ones the list has
    // just shown.
    const std::vector<HidInterfaceInfo> interfaces = p->platform->Enumerate();
    const TargetCriteria criteria = Criteria(*p, options);
    bool found = false;
    for (const HidInterfaceInfo& info : interfaces) {
        // Every interface the options choose is marked: with several, an update needs --path
        // or --serial to tell which.
        const bool target = Matches(info, criteria);
        found = found || target;
        // A device another program is updating: the update would be refused, exit 75.
        const std::optional<std::uint32_t> holding =
            target ? DeviceLockHolder(info.path) : std::nullopt;
        // The lock is looked up for chosen interfaces only. On an unmarked one, busy is false
        // because nobody asked, not because the device is known to be free.
        const bool busy = holding.has_value();
        // The 0 is only a filler for the case without a holder; both outputs below test busy
        // before they use it.
        const std::uint32_t holder = holding.value_or(0);
        if (reporter.JsonMode()) {
            // Interfaces that were not chosen are sent too, so a reader has to go by target. The
            // holder is null, not 0, when busy is false.
            reporter.Json({{"type", "interface"},
                           {"path", info.path},
                           {"node", info.node},
                           {"vid", CMyUsbHidTestAppDlg::NumberToText(info.vendorId, 16)},
                           {"pid", CMyUsbHidTestAppDlg::NumberToText(info.productId, 16)},
                           {"version", CMyUsbHidTestAppDlg::NumberToText(info.version, 16)},
                           {"serial", info.serial},
                           {"product", info.product},
                           {"target", target},
                           {"busy", busy},
                           {"holder", busy ? nlohmann::json(holder) : nlohmann::json()}});
        } else {
            // The two leading spaces belong to the optional text, so an interface without a
            // product name leaves no gap at the end of its line.
            const std::string product = info.product.empty() ? "" : "  \"" + info.product + "\"";
            const std::string updating =
                busy ? "  busy: updated by process " + std::to_string(holder) : "";
            // The widths pad but do not cut: a path longer than 28 characters shifts the rest of
            // its line. The numbers are filled to four hex digits, so 0x41 shows as 0041.
            std::printf("%c %-28s %04X:%04X  version %04X  serial %-12s  node %s%s%s\n",
                        target ? '*' : ' ', info.path.c_str(), info.vendorId, info.productId,
                        info.version, info.serial.empty() ? "-" : info.serial.c_str(),
                        info.node.c_str(), product.c_str(), updating.c_str());
        }
    }
    // Told after the listing, so the user sees what is present and then why none of it was chosen.
    // Interfaces that do not match still end in the status for no device.
    if (!found) {
        reporter.Error(NoneChosen(interfaces, criteria, *p));
        return kExitNoDevice;
    }
    return kExitOk;
}

// A new command needs a row here, with a name of its own, since the lookup stops at the first
// match. An empty operand, as for list, means the command takes none.
constexpr CliCommand kCommands[] = {
    {"update", "FILE",
     "write FILE into the device, printing the log as it is written;\n"
     "follows the device through its restart and resumes by itself",
     RunUpdateCommand},
    {"check", "FILE", "load and verify FILE without touching any device", RunCheckCommand},
    {"list", "",
     "the HID interfaces present with their path, ID, version, serial number and\n"
     "node; every one the options choose is marked with *",
     RunListCommand},
    {"station", "FILE",
     "write FILE into several devices at once (each --path, or --all),\n"
     "each through its own restart; a line of progress and a verdict each",
     RunStationCommand},
    {"pack", "INPUT",
     "turn the firmware INPUT (ELF, Intel HEX, S-record or raw binary) into\n"
     "the update file OUTPUT, checked before it replaces OUTPUT whole",
     RunPackCommand},
    {"history", "",
     "the update attempts recorded on this machine, newest last: when, which\n"
     "device, which image, how each ended",
     RunHistoryCommand},
};

}  // namespace

// The span only views the table, which lives as long as the program, so a caller may keep it.
std::span<const CliCommand> CliCommands() {
    return kCommands;
}

const CliCommand* FindCliCommand(std::string_view name) {
    for (const CliCommand& c : kCommands) {
        // The string_view makes this a comparison of the characters, not of pointers. It is exact:
        // "Update" or "up" does not find update, and the caller gets a null pointer.
        if (name == c.name) return &c;
    }
    return nullptr;
}
