// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationCommand.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/LaneReporter.h"
#include "cli/Platform.h"
#include "cli/StationBoard.h"
#include "cli/UpdateFile.h"
#include "engine/UpdateOutcome.h"

namespace {

struct Chosen {
    std::string path;
    std::string serial;
};

// The devices the options choose among those present, in path order; empty with the reason
// told and `refusal` set to the exit status when the choice cannot be made. Nothing is
// written to any device here.
std::vector<Chosen> ChooseDevices(const CliOptions& options, CliPlatform& p, Reporter& reporter,
                                  int& refusal) {
    const std::vector<HidInterfaceInfo> interfaces = p.platform->Enumerate();
    TargetCriteria criteria = Criteria(p, options);
    criteria.path.clear();
    std::vector<Chosen> chosen;
    if (!options.paths.empty()) {
        for (const std::string& path : options.paths) {
            TargetCriteria at = criteria;
            at.path = path;
            const auto found = FindTarget(interfaces, at);
            if (!found) {
                reporter.Error("no device " + p.vendorId + ":" + p.productId + " at " + path +
                               (criteria.serial.empty() ? "" : " with serial " + criteria.serial));
                refusal = kExitNoDevice;
                return {};
            }
            const HidInterfaceInfo& info = interfaces[*found];
            const bool twice = std::any_of(chosen.begin(), chosen.end(), [&](const Chosen& c) {
                return SamePath(c.path, info.path);
            });
            if (!twice) chosen.push_back({info.path, info.serial});
        }
    } else {
        const std::vector<std::size_t> found = MatchingTargets(interfaces, criteria);
        if (found.size() > 1 && !options.all) {
            RefuseAmbiguousChoice(interfaces, criteria, p, reporter);
            reporter.Error("station updates them all with --all, or those named by --path");
            refusal = kExitUsage;
            return {};
        }
        for (const std::size_t i : found)
            chosen.push_back({interfaces[i].path, interfaces[i].serial});
        if (chosen.empty()) {
            reporter.Error("no device " + p.vendorId + ":" + p.productId +
                           (criteria.serial.empty() ? "" : " with serial " + criteria.serial) +
                           " is present");
            refusal = kExitNoDevice;
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Chosen& a, const Chosen& b) { return a.path < b.path; });
    return chosen;
}

// Bounds how many devices are updated at once (--max-parallel).
class Slots {
  public:
    explicit Slots(std::size_t count) : m_free(count) {}
    void Take() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void Give() {
        {
            std::lock_guard lock(m_mutex);
            ++m_free;
        }
        m_changed.notify_one();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_free;
};

}  // namespace

int RunStationCommand(const CliOptions& options, Reporter& reporter) {
    // The file first: a bad file fails at once, before any device is touched.
    const UpdateFileExamination file = ExamineUpdateFile(options.file);
    if (!file.problem.empty()) {
        reporter.Error(options.file + ": " + file.problem);
        reporter.Result(UpdateOutcomeName(UpdateOutcome::BadFile), kExitBadFile);
        return kExitBadFile;
    }
    std::string error;
    const std::optional<ParsedScenario> scenario =
        options.simulate ? ReadScenario(options, error) : std::nullopt;
    if (options.simulate && !scenario) {
        reporter.Error(error);
        return kExitUsage;
    }
    std::vector<Chosen> chosen;
    {
        std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
        if (!p) {
            reporter.Error(error);
            return kExitUsage;
        }
        int refusal = kExitUsage;
        chosen = ChooseDevices(options, *p, reporter, refusal);
        if (chosen.empty()) {
            reporter.Result(refusal == kExitNoDevice ? "no-device" : "ambiguous", refusal);
            return refusal;
        }
    }

    std::vector<std::string> devices;
    for (const Chosen& c : chosen) devices.push_back(c.path);
    const bool live = !options.json && !options.quiet && isatty(STDERR_FILENO) == 1;
    StationBoard board(devices, live);
    std::vector<DeviceUpdateResult> results(chosen.size());
    Slots slots(options.maxParallel > 0 ? static_cast<std::size_t>(options.maxParallel)
                                        : chosen.size());
    // The platforms of the real devices start and stop one at a time: the HID library's
    // set-up is not made for threads racing through it.
    std::mutex platformMutex;
    {
        std::vector<std::jthread> lanes;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            slots.Take();
            lanes.emplace_back([&, i] {
                const Chosen& device = chosen[i];
                LaneReporter lane(options.json, options.quiet, device.path, i, board);
                std::unique_ptr<CliPlatform> p;
                {
                    std::lock_guard lock(platformMutex);
                    p = MakeDevicePlatform(options, scenario, device.path);
                }
                TargetCriteria criteria = Criteria(*p, options);
                criteria.path = device.path;
                criteria.serial.clear();
                results[i] = UpdateDevice(*p, options, criteria, file, lane);
                results[i].path = device.path;
                {
                    std::lock_guard lock(platformMutex);
                    p.reset();
                }
                slots.Give();
            });
        }
    }
    board.Finish();

    int code = kExitOk;
    nlohmann::json summary = nlohmann::json::array();
    std::string table;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const DeviceUpdateResult& r = results[i];
        const char* outcome = UpdateOutcomeName(
            r.outcome == UpdateOutcome::None ? UpdateOutcome::RestartPending : r.outcome);
        if (code == kExitOk && r.exitCode != kExitOk) code = r.exitCode;
        summary.push_back({{"device", chosen[i].path},
                           {"serial", chosen[i].serial},
                           {"outcome", outcome},
                           {"exit", r.exitCode},
                           {"seconds", r.seconds},
                           {"resent", r.resent}});
        char line[256];
        std::snprintf(line, sizeof line, "%-28s %-14s %-14s %4d %8.1f %6u\n",
                      chosen[i].path.c_str(),
                      chosen[i].serial.empty() ? "-" : chosen[i].serial.c_str(), outcome,
                      r.exitCode, r.seconds, r.resent);
        table += line;
    }
    if (reporter.JsonMode()) {
        reporter.Json({{"type", "summary"}, {"devices", summary}});
    } else if (!reporter.Quiet()) {
        std::printf("%-28s %-14s %-14s %4s %8s %6s\n%s", "device", "serial", "outcome", "exit",
                    "seconds", "resent", table.c_str());
        std::fflush(stdout);
    }
    return code;
}
