// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/History.h"

#include <cstdio>
#include <vector>

#include "BuildConfig.h"
#include "device/TargetDevice.h"
#include "dialog/AttemptHistory.h"
#include "engine/UpdateOutcome.h"
#include "history/HistoryFile.h"
#include "history/HistoryPlace.h"
#include "history/UtcTime.h"

namespace {

// Digits of the image's fingerprint the table shows: enough to tell two images apart at a
// glance, as a short commit id does.
constexpr std::size_t kShortFingerprint = 12;

std::string Seconds(const HistoryRecord& r) {
    if (!r.end) return "-";
    const auto start = ParseUtcStamp(r.start);
    const auto end = ParseUtcStamp(*r.end);
    if (!start || !end) return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(*end - *start).count());
    return text;
}

// "2026-12-17 14:38:00Z": the stamp to the second, as a table shows it.
std::string TableTime(const std::string& stamp) {
    if (stamp.size() < 19) return stamp;
    std::string shown = stamp.substr(0, 19) + "Z";
    shown[10] = ' ';
    return shown;
}

// Only this machine can tell whether a process of its own is alive; a record of another host,
// or of a version that named no process, has no answer and shows as cut.
bool StillRunning(const HistoryRecord& record, const std::string& host) {
    return record.process && !record.host.empty() && record.host == host &&
           ProcessAlive(*record.process);
}

std::string OrDash(const std::optional<std::string>& text) {
    return text && !text->empty() ? *text : "-";
}

}  // namespace

std::string HistoryPath(const CliOptions& options) {
    if (options.noHistory) return {};
    return options.history.empty() ? DefaultHistoryPath() : options.history;
}

void WarnOnStderr(const std::string& text) {
    std::fprintf(stderr, "travenquoridex-cli: warning: %s\n", text.c_str());
}

HistoryBook OpenHistory(const CliOptions& options,
                        std::function<void(const std::string& text)> warn) {
    return HistoryBook(
        HistoryPath(options), std::string("travenquoridex-cli ") + build_config::kVersion,
        [warn = std::move(warn)](const std::string& path, const std::string& reason) {
            warn(HistoryUnwritableText(path, reason));
        });
}

int RunHistoryCommand(const CliOptions& options, Reporter& reporter) {
    const std::string path = options.history.empty() ? DefaultHistoryPath() : options.history;
    if (path.empty()) {
        reporter.Error("the system names no state folder for the history; name one with --history");
        return kExitUsage;
    }
    std::optional<std::string> since;
    if (!options.since.empty()) {
        since = SinceStamp(options.since);
        if (!since) {
            reporter.Error(
                "--since takes a date such as 2026-12-17, 2026-12-17T08:30 or "
                "2026-12-17T08:30:00.000Z (UTC), not " +
                options.since);
            return kExitUsage;
        }
    }
    const HistoryContents contents = ReadHistory(path);
    if (!contents.opened && !contents.missing) {
        // It may hold every record of the line: an empty answer would hide them.
        reporter.Error("cannot read the history " + path + ": " + contents.error);
        return kExitBadFile;
    }
    if (!contents.opened) {
        if (!reporter.Quiet())
            std::fprintf(
                stderr,
                "travenquoridex-cli: no history at %s (%s): no update has been recorded there\n",
                path.c_str(), contents.error.c_str());
        return kExitOk;
    }
    for (const std::string& warning : contents.warnings)
        std::fprintf(stderr, "travenquoridex-cli: warning: %s: %s\n", path.c_str(),
                     warning.c_str());

    const std::string host = HostName();

    std::vector<HistoryRecord> shown;
    for (HistoryRecord record : contents.records) {
        if (!options.device.empty() && !(record.device && SamePath(*record.device, options.device)))
            continue;
        if (since && record.start < *since) continue;
        // Started and not ended: still going, or the program died or the machine went down on
        // the way.
        if (!record.end)
            record.outcome = StillRunning(record, host) ? kRunningOutcome : kCutOutcome;
        shown.push_back(std::move(record));
    }
    if (options.limit > 0 && shown.size() > static_cast<std::size_t>(options.limit))
        shown.erase(shown.begin(), shown.end() - options.limit);

    if (reporter.JsonMode()) {
        for (const HistoryRecord& record : shown)
            std::printf("%s\n", HistoryRecordLine(record).c_str());
        return kExitOk;
    }
    std::printf("%-20s %-28s %-14s %-12s %-14s %8s\n", "time (UTC)", "device", "serial", "image",
                "outcome", "seconds");
    for (const HistoryRecord& r : shown) {
        const std::string image =
            r.imageSha256 ? r.imageSha256->substr(0, kShortFingerprint) : std::string("-");
        std::printf("%-20s %-28s %-14s %-12s %-14s %8s\n", TableTime(r.start).c_str(),
                    OrDash(r.device).c_str(), OrDash(r.serial).c_str(), image.c_str(),
                    OrDash(r.outcome).c_str(), Seconds(r).c_str());
    }
    return kExitOk;
}
