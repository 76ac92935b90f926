// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UpdateCommand.h"

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/Platform.h"
#include "cli/UpdateFile.h"
#include "cli/WholeFile.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateOutcome.h"

namespace {

// Restarts the command line follows in one update before it gives up on the device.
constexpr int kRestartLimit = 8;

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

// Why a run that ended with `outcome` failed, for a user who may have seen no log (--quiet).
// The file's own problems are told from its examination, in the words of `check`.
std::string FailureReason(UpdateOutcome outcome, const CliPlatform& p) {
    switch (outcome) {
        case UpdateOutcome::Succeeded:
        case UpdateOutcome::Completed:
            return {};
        case UpdateOutcome::NoFile:
        case UpdateOutcome::WrongName:
        case UpdateOutcome::BadFile:
        case UpdateOutcome::TooLarge:
            return "the update file was refused";
        case UpdateOutcome::NoDevice:
            return "no device " + p.vendorId + ":" + p.productId + " is present";
        case UpdateOutcome::NoResponse:
            return "the device does not respond: it did not answer the version query or the "
                   "update request";
        case UpdateOutcome::Unresponsive:
            return "the device does not respond: a record failed 20 times, the last time "
                   "without an answer";
        case UpdateOutcome::Rejected:
            return "the device rejected the update: a record failed 5 times, the last time "
                   "refused";
        case UpdateOutcome::OpenFailed:
            return "the device rejected the update: it answered the update request with "
                   "neither the update nor the restart reply";
        case UpdateOutcome::Busy:
            return "another program is updating the device";
        case UpdateOutcome::None:
        case UpdateOutcome::RestartPending:
            break;
    }
    return "the device did not come back from its restart";
}

}  // namespace

int RunUpdateCommand(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    const std::string& path = options.file;
    // A file the procedure will refuse must not first cost the user the wait for a device.
    // The procedure still reads the file itself, so that the log is the window's own.
    const UpdateFileExamination file = ExamineUpdateFile(path);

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
    if (file.problem.empty() && !dialog.DeviceOpen() && options.waitSeconds > 0 &&
        !WaitForTarget(*p, options.waitSeconds)) {
        reporter.Error("no device " + p->vendorId + ":" + p->productId + " appeared within " +
                       std::to_string(options.waitSeconds) + " s");
        reporter.Result(UpdateOutcomeName(UpdateOutcome::NoDevice), kExitNoDevice);
        return kExitNoDevice;
    }
    dialog.ChooseUpdateFile(path);
    loop.Post([&dialog] { dialog.RunUpdate(); });
    const int code = loop.Run();
    dialog.CloseDevice();
    // Every failure ends with one reason on stderr, unless one has been told on the way (the
    // device could not be opened, it did not come back).
    if (!file.problem.empty()) {
        reporter.Error(path + ": " + file.problem);
    } else if (code != kExitOk && !reporter.ErrorReported()) {
        reporter.Error(FailureReason(final, *p));
    }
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
