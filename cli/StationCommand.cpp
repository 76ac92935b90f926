// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/History.h"
#include "cli/Interrupts.h"
#include "cli/LaneReporter.h"
#include "cli/Platform.h"
#include "cli/PlatformHub.h"
#include "cli/PortLedger.h"
#include "cli/StationBoard.h"
#include "cli/StationLane.h"
#include "cli/StationVerdict.h"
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
                reporter.Error("no device " + DeviceWanted(p, at));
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
            reporter.Error("no device " + DeviceWanted(p, criteria) + " is present");
            refusal = kExitNoDevice;
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Chosen& a, const Chosen& b) { return a.path < b.path; });
    return chosen;
}

// The devices of one station run: those waiting for a place, those being updated, and
// every update that ended, in the order they started. Lives on the main thread; the lanes
// tell it their end through its loop.
class Station {
  public:
    Station(const StationLane::Setup& setup, Dispatcher& loop, std::size_t maxParallel)
        : m_setup(setup), m_loop(loop), m_maxParallel(maxParallel) {}

    void Enqueue(const std::string& path, const std::string& serial) {
        m_queue.push_back({path, serial});
        StartWhatFits();
    }
    // A unit that went away before its turn.
    void Dequeue(const std::string& path) {
        std::erase_if(m_queue, [&](const Chosen& c) { return SamePath(c.path, path); });
    }
    // No more starts: the station is stopping. The devices still waiting are kept, to be
    // reported as never started.
    void Close() {
        m_closed = true;
        m_notStarted.insert(m_notStarted.end(), m_queue.begin(), m_queue.end());
        m_queue.clear();
    }
    const std::vector<Chosen>& NotStarted() const { return m_notStarted; }
    std::size_t Running() const { return m_running; }
    bool Idle() const { return m_running == 0 && m_queue.empty(); }
    const std::vector<std::unique_ptr<StationLane>>& Lanes() const { return m_lanes; }

    std::function<void(const std::string& path)> onStarted;
    std::function<void(const StationLane& lane)> onEnded;

  private:
    void StartWhatFits() {
        while (!m_closed && !m_queue.empty() && (m_maxParallel == 0 || m_running < m_maxParallel)) {
            const Chosen next = m_queue.front();
            m_queue.erase(m_queue.begin());
            ++m_running;
            if (onStarted) onStarted(next.path);
            m_lanes.push_back(std::make_unique<StationLane>(
                m_setup, next.path, next.serial,
                [this, index = m_lanes.size()] { m_loop.Post([this, index] { Ended(index); }); }));
        }
    }
    void Ended(std::size_t index) {
        --m_running;
        if (onEnded) onEnded(*m_lanes[index]);
        StartWhatFits();
    }

    StationLane::Setup m_setup;
    Dispatcher& m_loop;
    std::size_t m_maxParallel;
    std::vector<Chosen> m_queue;
    std::vector<Chosen> m_notStarted;
    std::vector<std::unique_ptr<StationLane>> m_lanes;
    std::size_t m_running = 0;
    bool m_closed = false;
};

// The interface at `path` if it is one the options choose.
std::optional<HidInterfaceInfo> ServedAt(CliPlatform& p, const CliOptions& options,
                                         const std::string& path) {
    TargetCriteria criteria = Criteria(p, options);
    criteria.path = path;
    if (!options.paths.empty() &&
        std::none_of(options.paths.begin(), options.paths.end(),
                     [&](const std::string& chosen) { return SamePath(chosen, path); })) {
        return std::nullopt;
    }
    const std::vector<HidInterfaceInfo> interfaces = p.platform->Enumerate();
    const auto found = FindTarget(interfaces, criteria);
    if (!found) return std::nullopt;
    return interfaces[*found];
}

// Every update of the run, and every device that waited in vain: an update still running when
// the station was cut short is "cut", a device whose turn never came "not-started", both with
// the status of an interrupted program.
std::vector<StationVerdict> Verdicts(const Station& station, const std::vector<bool>& cut,
                                     std::chrono::steady_clock::time_point cutAt) {
    std::vector<StationVerdict> verdicts;
    for (std::size_t i = 0; i < station.Lanes().size(); ++i) {
        const StationLane& lane = *station.Lanes()[i];
        if (cut[i]) {
            // Still writing its result: nothing of it is read; its time is the lane's own.
            const double ran = std::chrono::duration<double>(cutAt - lane.Began()).count();
            verdicts.push_back({lane.Path(), lane.Serial(), "cut", kExitInterrupted, ran});
            continue;
        }
        const DeviceUpdateResult& r = lane.Result();
        verdicts.push_back(
            {lane.Path(), lane.Serial(),
             UpdateOutcomeName(r.outcome == UpdateOutcome::None ? UpdateOutcome::RestartPending
                                                                : r.outcome),
             r.exitCode, r.seconds, r.resent});
    }
    for (const Chosen& c : station.NotStarted()) {
        verdicts.push_back({c.path, c.serial, "not-started", kExitInterrupted});
    }
    return verdicts;
}

// The verdicts in path order: a table on stdout (or the summary object), and the exit status
// (StationExitStatus).
int Summarise(std::vector<StationVerdict> verdicts, bool cutShort,
              const UpdateFileExamination& file, StationBoard& board, const Reporter& reporter) {
    std::stable_sort(
        verdicts.begin(), verdicts.end(),
        [](const StationVerdict& a, const StationVerdict& b) { return a.device < b.device; });
    nlohmann::json summary = nlohmann::json::array();
    std::string table;
    for (const StationVerdict& v : verdicts) {
        nlohmann::json device = FingerprintFields(file);
        device.update({{"device", v.device},
                       {"serial", v.serial},
                       {"outcome", v.outcome},
                       {"exit", v.exit},
                       {"seconds", v.seconds},
                       {"resent", v.resent}});
        summary.push_back(std::move(device));
        char line[256];
        std::snprintf(line, sizeof line, "%-28s %-14s %-14s %4d %8.1f %6u\n", v.device.c_str(),
                      v.serial.empty() ? "-" : v.serial.c_str(), v.outcome.c_str(), v.exit,
                      v.seconds, v.resent);
        table += line;
    }
    // Through the board: after a second interrupt, updates may still be writing.
    if (reporter.JsonMode()) {
        const nlohmann::json object{{"type", "summary"}, {"devices", summary}};
        board.Write(stdout, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } else if (!reporter.Quiet()) {
        char header[128];
        std::snprintf(header, sizeof header, "%-28s %-14s %-14s %4s %8s %6s\n", "device", "serial",
                      "outcome", "exit", "seconds", "resent");
        // Which image every device of the table got.
        std::string fingerprints = FingerprintLines(file);
        if (!fingerprints.empty() && fingerprints.back() == '\n') fingerprints.pop_back();
        board.Write(stdout, header + table + fingerprints);
    }
    return StationExitStatus(verdicts, cutShort);
}

// The file was refused: told, and the run ends before any device is touched.
int RefuseFile(const CliOptions& options, const UpdateFileExamination& file, Reporter& reporter) {
    reporter.Error(options.file + ": " + file.problem);
    reporter.Result(UpdateOutcomeName(UpdateOutcome::BadFile), kExitBadFile);
    return kExitBadFile;
}

// The platform of the options, or null with the reason told.
std::unique_ptr<CliPlatform> MakeStationPlatform(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return nullptr;
    }
    if (p->replay) {
        // A capture holds one device's link; a station's lanes would each want their own.
        reporter.Error("station cannot replay a capture; update replays one");
        return nullptr;
    }
    return p;
}

std::vector<std::string> RowsOf(const std::vector<Chosen>& chosen) {
    std::vector<std::string> rows;
    for (const Chosen& c : chosen) rows.push_back(c.path);
    return rows;
}

// One station run once its devices are chosen (none yet with --watch). Its parts go in the
// reverse order of their making: the lanes first, since they write through the board, the hub
// and the history; the interrupts are counted until the very end.
class StationRun {
  public:
    StationRun(const CliOptions& options, Reporter& reporter, const UpdateFileExamination& file,
               CliPlatform& p, const std::vector<Chosen>& chosen)
        : m_options(options),
          m_reporter(reporter),
          m_file(file),
          m_p(p),
          m_chosen(chosen),
          m_board(RowsOf(chosen), !options.json && !options.quiet && isatty(STDERR_FILENO) == 1),
          m_ledger(std::chrono::seconds(options.waitSeconds)),
          m_hub(Listen()),
          m_history(OpenHistory(options,
                                [this](const std::string& text) {
                                    m_board.Write(stderr, "travenquoridex-cli: warning: " + text);
                                })),
          m_station(StationLane::Setup{options, file, m_board, m_hub.get(), m_history},
                    *p.dispatcher, static_cast<std::size_t>(options.maxParallel)) {}

    // The whole run to its summary; its exit status. Cut short, the process ends here.
    int Serve() {
        if (m_options.watch) {
            WatchPorts();
        } else {
            UpdateChosen();
        }
        const bool cutShort = ServeUntilDone();
        const auto cutAt = std::chrono::steady_clock::now();
        m_board.Finish();
        if (cutShort) ExitCutShort(cutAt);
        m_onEvent = nullptr;
        const std::vector<bool> cut(m_station.Lanes().size(), false);
        return Summarise(Verdicts(m_station, cut, cutAt), cutShort, m_file, m_board, m_reporter);
    }

  private:
    // Arrivals and removals reach m_onEvent: through the hub that lends the simulated bench to
    // the lanes, or from the platform itself.
    std::unique_ptr<PlatformHub> Listen() {
        const auto forward = [this](HotplugKind kind, const std::string& path) {
            if (m_onEvent) m_onEvent(kind, path);
        };
        if (m_p.simulated) return std::make_unique<PlatformHub>(*m_p.platform, forward);
        m_p.platform->Watch(forward);
        return nullptr;
    }

    // Through the board, as every line of a station: the lanes write at the same time.
    void Event(const char* type, const std::string& path, nlohmann::json more) {
        if (!m_reporter.JsonMode()) return;
        more["type"] = type;
        more["device"] = path;
        m_board.Write(stdout, more.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    // --watch: every unit the options choose that comes to a port is updated, as the ledger
    // decides, those there already first.
    void WatchPorts() {
        m_onEvent = [this](HotplugKind kind, const std::string& path) {
            if (kind == HotplugKind::Arrival) {
                Arrived(path);
                return;
            }
            if (m_ledger.StateOf(path) == PortLedger::State::Absent) return;
            Event("removal", path, nlohmann::json::object());
            if (m_ledger.Removed(path, PortLedger::Clock::now())) m_station.Dequeue(path);
        };
        m_station.onStarted = [this](const std::string& path) { m_ledger.Started(path); };
        m_station.onEnded = [this](const StationLane& lane) {
            m_ledger.Ended(lane.Path(), lane.Result().exitCode == kExitOk,
                           PortLedger::Clock::now());
            // The update lost its unit to a hand, and a unit is there now: a new plug-in.
            if (m_ledger.StateOf(lane.Path()) == PortLedger::State::Absent) Arrived(lane.Path());
        };
        for (const HidInterfaceInfo& info : m_p.platform->Enumerate()) Arrived(info.path);
    }

    void Arrived(const std::string& path) {
        const std::optional<HidInterfaceInfo> info = ServedAt(m_p, m_options, path);
        if (!info) return;
        const bool update = m_ledger.Arrived(info->path, info->serial, PortLedger::Clock::now());
        Event("arrival", info->path, {{"serial", info->serial}, {"update", update}});
        if (!update) return;
        m_board.RowOf(info->path);
        m_station.Enqueue(info->path, info->serial);
    }

    // The chosen devices' comings and goings are reported; each update follows its own
    // device's restart, and the others' are none of its business.
    void UpdateChosen() {
        m_onEvent = [this](HotplugKind kind, const std::string& path) {
            const bool chosenOne =
                std::any_of(m_chosen.begin(), m_chosen.end(),
                            [&](const Chosen& c) { return SamePath(c.path, path); });
            if (chosenOne) {
                Event(kind == HotplugKind::Arrival ? "arrival" : "removal", path,
                      nlohmann::json::object());
            }
        };
        for (const Chosen& c : m_chosen) m_station.Enqueue(c.path, c.serial);
    }

    // The station serves its loop until its work is done or it is told to stop: at the first
    // interrupt it starts nothing more and lets the updates under way end; at the second it
    // stops at once. True when it was cut short so.
    bool ServeUntilDone() {
        m_interrupts.emplace();
        bool stopping = false;
        while (true) {
            m_p.dispatcher->ProcessEvents(std::chrono::milliseconds(100));
            if (!m_options.watch && m_station.Idle()) return false;
            if (m_interrupts->Count() >= 1 && !stopping) {
                stopping = true;
                m_station.Close();
                if (m_station.Running() > 0) {
                    m_board.Write(stderr, "travenquoridex-cli: stopping: waiting for " +
                                              std::to_string(m_station.Running()) +
                                              " update(s) under way to end; interrupt again to "
                                              "cut them short");
                }
            }
            if (stopping && m_station.Running() == 0) return false;
            if (m_interrupts->Count() >= 2) return true;
        }
    }

    // The summary of a run cut short, and the end of the process.
    [[noreturn]] void ExitCutShort(std::chrono::steady_clock::time_point cutAt) {
        // Each lane that has not told its end yet is still updating its device.
        std::vector<bool> cut(m_station.Lanes().size(), false);
        for (std::size_t i = 0; i < cut.size(); ++i) cut[i] = !m_station.Lanes()[i]->Finished();
        const int code =
            Summarise(Verdicts(m_station, cut, cutAt), true, m_file, m_board, m_reporter);
        std::fflush(stdout);
        std::fflush(stderr);
        // The updates under way cannot be stopped from here; the process's end frees their
        // devices' locks and handles.
        std::_Exit(code);
    }

    const CliOptions& m_options;
    Reporter& m_reporter;
    const UpdateFileExamination& m_file;
    CliPlatform& m_p;
    const std::vector<Chosen>& m_chosen;
    StationBoard m_board;
    PortLedger m_ledger;
    // Made before the hub and gone after it: the hub forwards every event to it.
    std::function<void(HotplugKind, const std::string&)> m_onEvent;
    std::unique_ptr<PlatformHub> m_hub;
    HistoryBook m_history;
    Station m_station;
    std::optional<Interrupts> m_interrupts;
};

}  // namespace

int RunStationCommand(const CliOptions& options, Reporter& reporter) {
    // The file first: a bad file fails at once, before any device is touched.
    const UpdateFileExamination file = ExamineUpdateFile(options.file);
    if (!file.problem.empty()) return RefuseFile(options, file, reporter);
    const std::unique_ptr<CliPlatform> p = MakeStationPlatform(options, reporter);
    if (!p) return kExitUsage;
    std::vector<Chosen> chosen;
    if (!options.watch) {
        int refusal = kExitUsage;
        chosen = ChooseDevices(options, *p, reporter, refusal);
        if (chosen.empty()) {
            reporter.Result(refusal == kExitNoDevice ? "no-device" : "ambiguous", refusal);
            return refusal;
        }
    }
    StationRun run(options, reporter, file, *p, chosen);
    return run.Serve();
}
