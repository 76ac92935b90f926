// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Inside the simulated device: the state its handles share, and the handles themselves.
// Only the simulation's own sources include this.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "device/sim/RegisteredHandle.h"
#include "device/sim/SimulatedDevice.h"

namespace sim_detail {

using SteadyClock = std::chrono::steady_clock;

enum class Mode { Normal, Update };

// An answer on its way to one handle, due at a time of the simulation's clock.
struct Pending {
    Report bytes{};
    std::size_t count = 0;
    std::int64_t dueMs = 0;
};

// What the device keeps of one open handle; guarded by the core's lock.
struct HandleState {
    HandleState(HidAccess a, bool t) : access(a), target(t) {}
    const HidAccess access;
    const bool target;  // a handle of the device, not of an interface listed beside it
    bool alive = true;
    bool deliveredUnacked = false;
    std::deque<Pending> queue;
};

}  // namespace sim_detail

// Everything the handles and the device share, behind one lock (the registry's `mutex`; its
// `handles` are the open handles' states).
struct SimulatedDevice::Core : sim_detail::HandleRegistry<sim_detail::HandleState> {
    Core(const SimScenario& s, Clock c)
        : scenario(s), clock(c), start(sim_detail::SteadyClock::now()) {}

    const SimScenario scenario;
    const Clock clock;
    const sim_detail::SteadyClock::time_point start;

    std::int64_t virtualNowMs = 0;
    bool present = true;
    std::string serial;  // the unit's, which a scripted plug may replace with a new unit's
    sim_detail::Mode mode = sim_detail::Mode::Normal;
    // The mode a restart that is under way comes back in.
    sim_detail::Mode restartInto = sim_detail::Mode::Normal;

    // The record being received: its bytes so far and its full size once known.
    std::vector<std::uint8_t> record;
    std::uint32_t recordSize = 0;
    std::uint32_t lastJudgedRecord = 0;
    std::uint32_t attempt = 0;
    std::vector<std::uint8_t> accepted;
    std::uint32_t acceptedRecords = 0;
    std::uint32_t dataBlocks = 0;
    std::uint32_t restarts = 0;
    std::vector<Report> outputReports;
    std::size_t nextScripted = 0;
    std::uint32_t commands = 0;

    // Set by a write that must make the device go away, `afterMs` from now; acted on by the
    // owner.
    std::function<void(bool restart, bool intoUpdateMode, int afterMs)> goAway;

    std::int64_t NowMs() const {
        if (clock == Clock::Virtual) return virtualNowMs;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   sim_detail::SteadyClock::now() - start)
            .count();
    }
    sim_detail::SteadyClock::time_point RealTimeOf(std::int64_t ms) const {
        return start + std::chrono::milliseconds(ms);
    }

    void Answer(const Report& bytes, std::size_t count, int extraLatencyMs);
    void Receive(const Report& report, bool& leave, bool& restart, bool& intoUpdate);
    void ReceiveCommand(const Report& report, bool& restart, bool& intoUpdate);
    void ReceiveData(const Report& report, bool& restart, bool& intoUpdate);
    void InvalidateHandles();
    // A new unit on the port: the firmware's state as it leaves the factory.
    void NewUnit(std::string unitSerial);
    // Nothing is on its way between the host and the device: no write the host has handed
    // over (`writeInFlight`, the host's word) and no answer due but not yet taken.
    bool Quiescent(bool writeInFlight) const;
};

class SimulatedDevice::Handle final : public sim_detail::RegisteredHandle<sim_detail::HandleState> {
  public:
    Handle(std::shared_ptr<Core> core, HidAccess access, bool target)
        : RegisteredHandle(core, {access, target}), m_core(std::move(core)) {}

    HidError Write(std::span<const std::uint8_t> report) override;
    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;

  private:
    std::shared_ptr<Core> m_core;
};

// The poll pause that moves the simulation's own clock (see SimulatedDevice).
std::unique_ptr<PollPause> MakeVirtualPause(std::shared_ptr<SimulatedDevice::Core> core);
