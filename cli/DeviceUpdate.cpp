// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceUpdate.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "cli/DeviceChoice.h"
#include "cli/ReplayOutcome.h"
#include "dialog/AttemptHistory.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"

namespace {

// Restarts the command line follows in one update before it gives up on the device.
constexpr int kRestartLimit = 8;

bool TargetPresent(CliPlatform& p, const TargetCriteria& criteria) {
    return FindTarget(p.platform->Enumerate(), criteria).has_value();
}

// Serves events until the target is listed or `seconds` have passed.
bool WaitForTarget(CliPlatform& p, const TargetCriteria& criteria, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!TargetPresent(p, criteria)) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        p.dispatcher->ProcessEvents(std::chrono::milliseconds(50));
    }
    return true;
}

// What to check when the device never appeared.
std::string NoDeviceAdvice(const CliPlatform& p) {
    if (!p.hardware) return {};  // a scenario's absent device is no plugging matter
    return "; check that it is plugged in and that this user may use it (list shows what the "
           "system offers; see the README's \"Permissions\"), or use --simulate for the "
           "simulated device";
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
std::string FailureReason(UpdateOutcome outcome, const CliPlatform& p,
                          const TargetCriteria& criteria) {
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
            return "no device " + DeviceWanted(p, criteria) + " is present";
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
        case UpdateOutcome::LockFailed:
            return "the device cannot be locked, so nothing was written to it";
        case UpdateOutcome::None:
        case UpdateOutcome::RestartPending:
            break;
    }
    return "the device did not come back from its restart";
}

}  // namespace

DeviceUpdateResult UpdateDevice(CliPlatform& p, const CliOptions& options,
                                const TargetCriteria& criteria, const UpdateFileExamination& file,
                                Reporter& reporter, HistoryBook& history) {
    const std::string& path = options.file;
    const auto started = std::chrono::steady_clock::now();
    DeviceUpdateResult result;

    Dispatcher& loop = *p.dispatcher;
    HeadlessWindow window;
    window.SetMessageBoxHandler(
        [&reporter](const std::string& text, MessageIcon) { reporter.Error(text); });
    CMyUsbHidTestAppDlg dialog(*p.platform, loop, window);
    dialog.SetDefaultIdentity(p.vendorId, p.productId);
    dialog.SetTargetChoice(criteria.path, criteria.serial);
    dialog.SetLogObserver([&reporter](const LogEntry& entry) { reporter.LogEntry(entry); });
    dialog.SetProgressObserver([&reporter](std::uint32_t accepted, std::uint32_t total) {
        reporter.Progress(accepted, total);
    });
    dialog.SetOpenFailureObserver(
        [&reporter](const std::string& path, HidAccess access, const HidError& error) {
            ReportOpenFailure(reporter, path, access, error);
        });
    AttemptHistory attempts(history);
    dialog.SetAttemptObserver(&attempts);
    // A replay stops by taking the device away: the run sees a device that stopped answering,
    // the record says what the command line says.
    if (p.replay) {
        attempts.SetOutcomeOverride([&p]() -> std::optional<std::pair<std::string, int>> {
            if (p.replay->Stopped().empty()) return std::nullopt;
            return std::pair<std::string, int>(kReplayStoppedOutcome, kExitReplayStopped);
        });
    }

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
    if (file.problem.empty() && !dialog.DeviceOpen() && options.waitSeconds > 0) {
        // Seconds of silence would look like a hang.
        reporter.Note("waiting up to " + std::to_string(options.waitSeconds) + " s for device " +
                      DeviceWanted(p, criteria) + " to appear");
        if (!WaitForTarget(p, criteria, options.waitSeconds)) {
            reporter.Error("no device " + DeviceWanted(p, criteria) + " appeared within " +
                           std::to_string(options.waitSeconds) + " s" + NoDeviceAdvice(p));
            attempts.RecordUnrun(dialog, path, UpdateOutcomeName(UpdateOutcome::NoDevice),
                                 kExitNoDevice);
            reporter.Result(UpdateOutcomeName(UpdateOutcome::NoDevice), kExitNoDevice,
                            FingerprintFields(file));
            result.outcome = UpdateOutcome::NoDevice;
            result.exitCode = kExitNoDevice;
            return result;
        }
        // Several may have come while it waited.
        if (RefuseAmbiguousChoice(p.platform->Enumerate(), criteria, p, reporter)) {
            reporter.Result("ambiguous", kExitUsage);
            result.exitCode = kExitUsage;
            return result;
        }
    }
    // A replay that has stopped has nothing more to answer: the run ends there.
    if (p.replay) p.replay->OnStop([&loop] { loop.Quit(kExitReplayStopped); });
    dialog.ChooseUpdateFile(path);
    loop.Post([&dialog] { dialog.RunUpdate(); });
    int code = loop.Run();
    dialog.CloseDevice();
    const std::string replayStopped = p.replay ? p.replay->Stopped() : std::string();
    if (!replayStopped.empty()) {
        reporter.Error("Replay: " + replayStopped,
                       {{"reason", "replay"}, {"followed", p.replay->Followed()}});
        code = kExitReplayStopped;
    }
    // The device did not come back, restarted once too often, or the replay stopped: the
    // attempt ends here.
    attempts.EndOpenAttempt(dialog,
                            !replayStopped.empty()
                                ? kReplayStoppedOutcome
                                : UpdateOutcomeName(UpdateOutcome::RestartPending),
                            code);
    dialog.SetAttemptObserver(nullptr);
    // Every failure ends with one reason on stderr, unless one has been told on the way (the
    // device could not be opened, it did not come back).
    if (!file.problem.empty()) {
        reporter.Error(path + ": " + file.problem);
    } else if (code != kExitOk && !reporter.ErrorReported()) {
        reporter.Error(FailureReason(final, p, criteria));
    }
    reporter.Result(!replayStopped.empty()
                        ? kReplayStoppedOutcome
                        : UpdateOutcomeName(
                              final == UpdateOutcome::None ? UpdateOutcome::RestartPending : final),
                    code, FingerprintFields(file));

    result.outcome = final;
    result.exitCode = code;
    result.restarts = static_cast<std::uint32_t>(restarts);
    result.resent = dialog.RecordsResent();
    result.path = dialog.DevicePath();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}
