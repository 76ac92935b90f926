// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/PollPause.h"
#include "device/sim/SimScenario.h"
#include "engine/CommandReport.h"

// An in-process TRAVENQUORIDEX device behind the HID seam, with the interfaces of a scenario
// beside it. It answers the version query, answers the update request with the reset reply
// in its normal mode and then restarts (a removal, then an arrival of the same path, both on
// the dialog thread, through the dispatcher it was given), echoes the update request in its update
// mode, checks every record it receives and keeps the records it accepted.
//
// Clock: in Real mode answers are late by real milliseconds and the host's poll pause sleeps.
// In Virtual mode the simulation keeps its own clock, which only the host's poll pause moves:
// each pause advances it by 1 ms and then waits until every answer that is due has reached the
// host. A silent command then costs 250 pauses of almost no real time, and an answer that is
// late by N ms arrives after exactly N pauses.
//
// The simulation must outlive every dialog (and so every transport) that uses it, and be
// created and destroyed on the dialog thread.
class SimulatedDevice final : public HidPlatform {
  public:
    enum class Clock { Real, Virtual };

    SimulatedDevice(SimScenario scenario, Clock clock, std::uint16_t defaultVendorId,
                    std::uint16_t defaultProductId, Dispatcher& dispatcher);
    ~SimulatedDevice() override;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;

    // The simulation's own clock in Virtual mode; the real devices' pause in Real mode.
    PollPause& Pause() override;

    // Test and demo control, on the creating thread: the device goes away or comes (back).
    // A device plugged in while it restarts comes back in the mode it restarts into; without
    // `announce` no arrival is reported.
    void Unplug();
    void Plug(bool announce = true);

    // Whether `path` is the device's or one of the interfaces listed beside it.
    bool Serves(const std::string& path) const;
    const SimScenario& Scenario() const { return m_scenario; }

    // What the device holds and has seen.
    std::vector<std::uint8_t> AcceptedBytes() const;
    std::uint32_t DataBlocks() const;
    std::uint32_t Restarts() const;
    std::vector<Report> OutputReports() const;
    std::size_t OpenHandles() const;

    struct Core;
    class Handle;

  private:
    void Post(std::function<void()> fn, int delayMs);
    void GoAway(bool restart, bool intoUpdateMode, int waitedMs = 0);
    std::string NotifiedPath() const;

    SimScenario m_scenario;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<PollPause> m_pause;
    HotplugHandler m_handler;
    Dispatcher& m_dispatcher;
    PostGuard m_guard;  // drops events still on their way when the simulation goes
};
