#include "cli/Commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/Platform.h"
#include "device/TargetDevice.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"

namespace {

// Restarts the command line follows in one update before it gives up on the device.
constexpr int kRestartLimit = 8;

std::uint16_t IdValue(const std::string& hex) {
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

TargetCriteria Criteria(const CliPlatform& p) {
    return {IdValue(p.vendorId), IdValue(p.productId)};
}

bool TargetPresent(CliPlatform& p) {
    return FindTarget(p.platform->Enumerate(), Criteria(p)).has_value();
}

// Serves events until the target is listed or `seconds` have passed.
bool WaitForTarget(CliPlatform& p, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!TargetPresent(p)) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        p.dispatcher->ProcessEvents(std::chrono::milliseconds(50));
    }
    return true;
}

std::string FileName(const std::string& path) {
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    const std::u8string name = p.filename().u8string();
    return {name.begin(), name.end()};
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                      std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

// Where the reading of a file stopped, as a user finds it in an editor.
std::string StopPlace(const ReadStop& stop) {
    const unsigned char c = stop.character;
    const std::string shown = c >= 0x20 && c < 0x7F
                                  ? "'" + std::string(1, static_cast<char>(c)) + "'"
                                  : "byte " + std::to_string(c);
    return "line " + std::to_string(stop.line) + ", column " + std::to_string(stop.column) +
           " (byte offset " + std::to_string(stop.offset) + "), at " + shown;
}

// Why a loaded image may not go to the device; empty when it may.
std::string VerdictProblem(const UpdateImage& image, const VerifyResult& verified) {
    switch (JudgeUpdateImage(image)) {
        case ImageVerdict::Good:
            return {};
        case ImageVerdict::Empty:
            return image.stop.atEnd
                       ? "holds no byte values"
                       : "holds no byte values: the reading stopped at " + StopPlace(image.stop);
        case ImageVerdict::StoppedEarly:
            return "the reading stopped at " + StopPlace(image.stop) +
                   ", which is no hexadecimal number, with byte values after it";
        case ImageVerdict::BadRecord:
            break;
    }
    return "record " + std::to_string(verified.records + 1) + " at offset " +
           std::to_string(verified.badOffset) + " fails its check";
}

// Why the device could not be opened, and what the user can do about it.
void ReportOpenFailure(Reporter& reporter, const std::string& path, HidAccess access,
                       const HidError& error) {
    const std::string node = error.where.empty() ? path : path + " (" + error.where + ")";
    std::string text = std::string("cannot open ") + node + " for " +
                       (access == HidAccess::Read ? "reading" : "writing") + ": " + error.text;
    switch (error.kind) {
        case HidError::Kind::Access:
            text +=
                "; this user may not use the device. Install the udev rule "
                "(70-travenquoridex.rules, see the README's \"Permissions\"), then unplug "
                "and replug the device";
            break;
        case HidError::Kind::Gone:
            text += "; the device went away while it was being opened: plug it in again";
            break;
        default:
            break;
    }
    reporter.Error(text, {{"path", path},
                          {"node", error.where},
                          {"access", access == HidAccess::Read ? "read" : "write"},
                          {"kind", HidErrorKindName(error.kind)},
                          {"code", error.code},
                          {"reason", error.text}});
}

int RunUpdateCommand(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    Dispatcher& loop = *p->dispatcher;
    HeadlessWindow window;
    window.SetMessageBoxHandler(
        [&reporter](const std::string& text, MessageIcon) { reporter.Error(text); });
    CMyUsbHidTestAppDlg dialog(*p->platform, loop, window);
    dialog.SetDefaultIdentity(p->vendorId, p->productId);
    dialog.SetLogObserver([&reporter](const LogEntry& entry) { reporter.LogEntry(entry); });
    dialog.SetProgressObserver([&reporter](std::uint32_t accepted, std::uint32_t total) {
        reporter.Progress(accepted, total);
    });
    dialog.SetOpenFailureObserver(
        [&reporter](const std::string& path, HidAccess access, const HidError& error) {
            ReportOpenFailure(reporter, path, access, error);
        });

    UpdateOutcome final = UpdateOutcome::None;
    int restarts = 0;
    dialog.SetOutcomeObserver([&](UpdateOutcome outcome) {
        if (outcome == UpdateOutcome::RestartPending && ++restarts > kRestartLimit) {
            // The window follows a device through any number of restarts; a script must end.
            reporter.Error("the device restarted " + std::to_string(kRestartLimit) +
                           " times without opening its update mode");
            loop.Quit(kExitRestartLost);
            return;
        }
        if (outcome == UpdateOutcome::RestartPending) {
            // The run goes on when the device comes back; give it --wait seconds to. A later
            // restart or the end of the run makes this deadline void.
            loop.PostDelayed(std::chrono::seconds(options.waitSeconds), [&, restart = restarts] {
                if (restart != restarts || final != UpdateOutcome::None) return;
                reporter.Error("the device did not come back from its restart within " +
                               std::to_string(options.waitSeconds) + " s");
                loop.Quit(kExitRestartLost);
            });
            return;
        }
        final = outcome;
        loop.Quit(UpdateOutcomeExitStatus(outcome));
    });

    dialog.OnShowWindow();
    if (!dialog.DeviceOpen() && options.waitSeconds > 0 &&
        !WaitForTarget(*p, options.waitSeconds)) {
        reporter.Error("no device " + p->vendorId + ":" + p->productId + " appeared within " +
                       std::to_string(options.waitSeconds) + " s");
        reporter.Result(UpdateOutcomeName(UpdateOutcome::NoDevice), kExitNoDevice);
        return kExitNoDevice;
    }
    dialog.ChooseUpdateFile(options.operands[0]);
    loop.Post([&dialog] { dialog.RunUpdate(); });
    const int code = loop.Run();
    dialog.CloseDevice();
    reporter.Result(
        UpdateOutcomeName(final == UpdateOutcome::None ? UpdateOutcome::RestartPending : final),
        code);

    if (!options.deviceDump.empty() && p->simulated) {
        const auto bytes = p->simulated->AcceptedBytes();
        if (!WriteWhole(options.deviceDump, bytes.data(), bytes.size())) {
            reporter.Error("cannot write " + options.deviceDump);
        }
    }
    return code;
}

int RunCheckCommand(const CliOptions& options, Reporter& reporter) {
    const std::string& path = options.operands[0];
    auto image = std::make_unique<UpdateImage>();
    const LoadOutcome loaded = LoadUpdateImage(path, FileName(path), *image);
    std::string problem;
    switch (loaded) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            problem = "cannot be opened";
            break;
        case LoadOutcome::WrongName:
            problem = "the name does not begin with \"UH1\"";
            break;
        case LoadOutcome::TooLarge:
            problem = "holds more than " + std::to_string(kUpdateImageCapacity) + " byte values";
            break;
    }
    const VerifyResult verified =
        problem.empty() ? VerifyUpdateImageDetailed(*image) : VerifyResult{};
    if (problem.empty()) problem = VerdictProblem(*image, verified);
    const int code = problem.empty() ? kExitOk : kExitBadFile;
    if (reporter.JsonMode()) {
        nlohmann::json o{{"type", "check"},
                         {"file", path},
                         {"ok", problem.empty()},
                         {"bytes", image->size},
                         {"records", verified.records}};
        if (!problem.empty()) o["problem"] = problem;
        if (!verified.ok) o["badOffset"] = verified.badOffset;
        if (loaded == LoadOutcome::Loaded && !image->stop.atEnd) {
            o["stop"] = {{"line", image->stop.line},
                         {"column", image->stop.column},
                         {"offset", image->stop.offset},
                         {"digitsFollow", image->stop.digitsFollow}};
        }
        reporter.Json(o);
        reporter.Result(problem.empty() ? "ok" : "bad-file", code);
    } else if (problem.empty()) {
        if (!reporter.Quiet()) {
            std::printf("%s: %u bytes, %u records, every checksum good\n", path.c_str(),
                        image->size, verified.records);
            // A quiet end before the end of the text (a comment, say) is worth knowing.
            if (!image->stop.atEnd) {
                std::printf("%s: the reading ended at %s; no byte values follow\n", path.c_str(),
                            StopPlace(image->stop).c_str());
            }
        }
    } else {
        reporter.Error(path + ": " + problem);
    }
    return code;
}

int RunListCommand(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    const std::vector<HidInterfaceInfo> interfaces = p->platform->Enumerate();
    const std::optional<std::size_t> found = FindTarget(interfaces, Criteria(*p));
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const HidInterfaceInfo& info = interfaces[i];
        const bool target = found == i;
        if (reporter.JsonMode()) {
            reporter.Json({{"type", "interface"},
                           {"path", info.path},
                           {"vid", CMyUsbHidTestAppDlg::NumberToText(info.vendorId, 16)},
                           {"pid", CMyUsbHidTestAppDlg::NumberToText(info.productId, 16)},
                           {"version", CMyUsbHidTestAppDlg::NumberToText(info.version, 16)},
                           {"target", target}});
        } else {
            std::printf("%c %-28s %04X:%04X  version %04X\n", target ? '*' : ' ', info.path.c_str(),
                        info.vendorId, info.productId, info.version);
        }
    }
    if (!found) {
        reporter.Error("no interface with the ID " + p->vendorId + ":" + p->productId +
                       " is present");
        return kExitNoDevice;
    }
    return kExitOk;
}

int RunPackCommand(const CliOptions& options, Reporter& reporter) {
    const std::string& output = options.output;
    if (!HasUpdateFileName(FileName(output))) {
        reporter.Error("the output name must begin with \"UH1\" (the updater refuses others): " +
                       output);
        return kExitUsage;
    }
    std::string firmware;
    if (!ReadWhole(options.operands[0], firmware)) {
        reporter.Error("cannot read " + options.operands[0]);
        return kExitBadFile;
    }
    const auto size = static_cast<std::size_t>(options.recordSize);
    const std::size_t packed = PackedSize(firmware.size(), size);
    if (packed > kUpdateImageCapacity) {
        reporter.Error(std::to_string(firmware.size()) + " bytes in records of " +
                       std::to_string(size) + " take " + std::to_string(packed) +
                       " bytes; the image holds " + std::to_string(kUpdateImageCapacity));
        return kExitBadFile;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(firmware.data());
    const std::string text = FormatUpdateText(PackRecords({bytes, firmware.size()}, size));
    if (!WriteWhole(output, text.data(), text.size())) {
        reporter.Error("cannot write " + output);
        return kExitBadFile;
    }
    return kExitOk;
}

constexpr CliCommand kCommands[] = {
    {"update", 1, "update FILE",
     "write FILE into the device, printing the log as it is written;\n"
     "follows the device through its restart and resumes by itself",
     RunUpdateCommand},
    {"check", 1, "check FILE", "load and verify FILE without touching any device", RunCheckCommand},
    {"list", 0, "list", "the HID interfaces present; the target is marked with *", RunListCommand},
    {"pack", 1, "pack INPUT -o OUTPUT", "turn the raw firmware INPUT into the update file OUTPUT",
     RunPackCommand},
};

}  // namespace

std::span<const CliCommand> CliCommands() {
    return kCommands;
}

const CliCommand* FindCliCommand(std::string_view name) {
    for (const CliCommand& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}
