// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceUpdate.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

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

// The window whose message boxes go to `reporter`, before the dialog can show one.
HeadlessWindow& BoxesToReporter(HeadlessWindow& window, Reporter& reporter) {
    window.SetMessageBoxHandler(
        [&reporter](const std::string& text, MessageIcon) { reporter.Error(text); });
    return window;
}

// One update of UpdateDevice, step by step: the dialog that drives it, the attempt it records,
// and how the run has gone so far.
class DeviceUpdateRun {
  public:
    DeviceUpdateRun(CliPlatform& p, const CliOptions& options, const TargetCriteria& criteria,
                    const UpdateFileExamination& file, Reporter& reporter, HistoryBook& history)
        : m_p(p),
          m_options(options),
          m_criteria(criteria),
          m_file(file),
          m_reporter(reporter),
          m_loop(*p.dispatcher),
          m_dialog(*p.platform, m_loop, BoxesToReporter(m_window, reporter)),
          m_attempts(history) {
        m_dialog.SetDefaultIdentity(m_p.vendorId, m_p.productId);
        m_dialog.SetTargetChoice(m_criteria.path, m_criteria.serial);
        TellReporter();
        m_dialog.SetAttemptObserver(&m_attempts);
        // A replay stops by taking the device away: the run sees a device that stopped
        // answering, the record says what the command line says.
        if (m_p.replay) {
            m_attempts.SetOutcomeOverride([this]() -> std::optional<std::pair<std::string, int>> {
                if (m_p.replay->Stopped().empty()) return std::nullopt;
                return std::pair<std::string, int>(kReplayStoppedOutcome, kExitReplayStopped);
            });
        }
        m_dialog.SetOutcomeObserver([this](UpdateOutcome outcome) { Ended(outcome); });
    }

    DeviceUpdateResult Run() {
        m_dialog.OnShowWindow();
        if (std::optional<DeviceUpdateResult> refused = AwaitDevice()) return *refused;
        int code = RunToTheEnd();
        const std::string replayStopped = m_p.replay ? m_p.replay->Stopped() : std::string();
        if (!replayStopped.empty()) {
            m_reporter.Error("Replay: " + replayStopped,
                             {{"reason", "replay"}, {"followed", m_p.replay->Followed()}});
            code = kExitReplayStopped;
        }
        EndAttempt(code, replayStopped);
        TellResult(code, replayStopped);
        DeviceUpdateResult result;
        result.outcome = m_final;
        result.exitCode = code;
        result.restarts = static_cast<std::uint32_t>(m_restarts);
        result.resent = m_dialog.RecordsResent();
        result.path = m_dialog.DevicePath();
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        return result;
    }

  private:
    // The dialog's log lines, progress and failed opens, told to the reporter.
    void TellReporter() {
        m_dialog.SetLogObserver([this](const LogEntry& entry) { m_reporter.LogEntry(entry); });
        m_dialog.SetProgressObserver([this](std::uint32_t accepted, std::uint32_t total) {
            m_reporter.Progress(accepted, total);
        });
        m_dialog.SetOpenFailureObserver(
            [this](const std::string& path, HidAccess access, const HidError& error) {
                ReportOpenFailure(m_reporter, path, access, error);
            });
    }

    // Each end of a run: a restart is followed within a limit and --wait seconds, any other
    // end is the update's.
    void Ended(UpdateOutcome outcome) {
        if (outcome == UpdateOutcome::RestartPending && ++m_restarts > kRestartLimit) {
            // The window follows a device through any number of restarts; a script must end.
            m_reporter.Error("the device restarted " + std::to_string(kRestartLimit) +
                             " times without opening its update mode");
            m_loop.Quit(kExitRestartLost);
            return;
        }
        if (outcome == UpdateOutcome::RestartPending) {
            // The run goes on when the device comes back; give it --wait seconds to. A later
            // restart or the end of the run makes this deadline void.
            m_loop.PostDelayed(
                std::chrono::seconds(m_options.waitSeconds), [this, restart = m_restarts] {
                    if (restart != m_restarts || m_final != UpdateOutcome::None) return;
                    m_reporter.Error("the device did not come back from its restart within " +
                                     std::to_string(m_options.waitSeconds) + " s");
                    m_loop.Quit(kExitRestartLost);
                });
            return;
        }
        m_final = outcome;
        m_loop.Quit(UpdateOutcomeExitStatus(outcome));
    }

    // With a good file and no device yet, waits --wait seconds for it to appear. The result
    // when the update ends here: no device came, or several did.
    std::optional<DeviceUpdateResult> AwaitDevice() {
        if (!m_file.problem.empty() || m_dialog.DeviceOpen() || m_options.waitSeconds <= 0)
            return std::nullopt;
        DeviceUpdateResult result;
        // Seconds of silence would look like a hang.
        m_reporter.Note("waiting up to " + std::to_string(m_options.waitSeconds) +
                        " s for device " + DeviceWanted(m_p, m_criteria) + " to appear");
        if (!WaitForTarget(m_p, m_criteria, m_options.waitSeconds)) {
            m_reporter.Error("no device " + DeviceWanted(m_p, m_criteria) + " appeared within " +
                             std::to_string(m_options.waitSeconds) + " s" + NoDeviceAdvice(m_p));
            m_attempts.RecordUnrun(m_dialog, m_options.file,
                                   UpdateOutcomeName(UpdateOutcome::NoDevice), kExitNoDevice);
            m_reporter.Result(UpdateOutcomeName(UpdateOutcome::NoDevice), kExitNoDevice,
                              FingerprintFields(m_file));
            result.outcome = UpdateOutcome::NoDevice;
            result.exitCode = kExitNoDevice;
            return result;
        }
        // Several may have come while it waited.
        if (RefuseAmbiguousChoice(m_p.platform->Enumerate(), m_criteria, m_p, m_reporter)) {
            m_reporter.Result("ambiguous", kExitUsage);
            result.exitCode = kExitUsage;
            return result;
        }
        return std::nullopt;
    }

    // The update procedure on the loop until an end quits it; the loop's status.
    int RunToTheEnd() {
        // A replay that has stopped has nothing more to answer: the run ends there.
        if (m_p.replay) m_p.replay->OnStop([this] { m_loop.Quit(kExitReplayStopped); });
        m_dialog.ChooseUpdateFile(m_options.file);
        m_loop.Post([this] { m_dialog.RunUpdate(); });
        const int code = m_loop.Run();
        m_dialog.CloseDevice();
        return code;
    }

    // The device did not come back, restarted once too often, or the replay stopped: the
    // attempt ends here.
    void EndAttempt(int code, const std::string& replayStopped) {
        m_attempts.EndOpenAttempt(m_dialog,
                                  !replayStopped.empty()
                                      ? kReplayStoppedOutcome
                                      : UpdateOutcomeName(UpdateOutcome::RestartPending),
                                  code);
        m_dialog.SetAttemptObserver(nullptr);
    }

    // Every failure ends with one reason on stderr, unless one has been told on the way (the
    // device could not be opened, it did not come back); then the result.
    void TellResult(int code, const std::string& replayStopped) {
        if (!m_file.problem.empty()) {
            m_reporter.Error(m_options.file + ": " + m_file.problem);
        } else if (code != kExitOk && !m_reporter.ErrorReported()) {
            m_reporter.Error(FailureReason(m_final, m_p, m_criteria));
        }
        m_reporter.Result(
            !replayStopped.empty()
                ? kReplayStoppedOutcome
                : UpdateOutcomeName(m_final == UpdateOutcome::None ? UpdateOutcome::RestartPending
                                                                   : m_final),
            code, FingerprintFields(m_file));
    }

    CliPlatform& m_p;
    const CliOptions& m_options;
    const TargetCriteria& m_criteria;
    const UpdateFileExamination& m_file;
    Reporter& m_reporter;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    Dispatcher& m_loop;
    HeadlessWindow m_window;
    CMyUsbHidTestAppDlg m_dialog;
    AttemptHistory m_attempts;
    UpdateOutcome m_final = UpdateOutcome::None;
    int m_restarts = 0;
};

}  // namespace

DeviceUpdateResult UpdateDevice(CliPlatform& p, const CliOptions& options,
                                const TargetCriteria& criteria, const UpdateFileExamination& file,
                                Reporter& reporter, HistoryBook& history) {
    DeviceUpdateRun run(p, options, criteria, file, reporter, history);
    return run.Run();
}
