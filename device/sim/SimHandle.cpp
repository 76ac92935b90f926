// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated device's handles: its reports in and out, on the simulation's clock.

#include <algorithm>
#include <cerrno>

#include "device/errno/ErrnoError.h"
#include "device/sim/SimCore.h"

using sim_detail::Pending;
using sim_detail::SteadyClock;

HidError SimulatedDevice::Handle::Write(std::span<const std::uint8_t> report) {
    bool leave = false;
    bool restart = false;
    bool intoUpdate = false;
    int afterMs = 0;
    std::function<void(bool, bool, int)> goAway;
    {
        std::lock_guard lock(m_core->mutex);
        if (!Mine().alive) return HidErrorFromErrno(ENODEV);
        if (m_core->scenario.writeErrorCode)
            return HidErrorFromErrno(*m_core->scenario.writeErrorCode);
        if (!Mine().target) return {};
        Report r{};
        std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
        m_core->Receive(r, leave, restart, intoUpdate);
        if (leave && !restart) {
            // Pulled out: every handle fails from this moment on.
            m_core->present = false;
            m_core->InvalidateHandles();
        }
        // The one restart of the firmware into its normal mode follows its completion status:
        // the new firmware starts, after the scenario's delay.
        if (restart && !intoUpdate && !m_core->scenario.scripted) {
            afterMs = m_core->scenario.restartDelayMs;
        }
        goAway = m_core->goAway;
    }
    if (leave && goAway) goAway(restart, intoUpdate, afterMs);
    return {};
}

HidReadResult SimulatedDevice::Handle::Read(std::span<std::uint8_t> buffer,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::unique_lock lock(m_core->mutex);
    sim_detail::HandleState& state = Mine();
    auto& queue = state.queue;
    if (state.deliveredUnacked) {
        state.deliveredUnacked = false;  // the previous report has been taken care of
        if (m_core->clock == Clock::Virtual) m_core->cv.notify_all();  // a pause may wait on it
    }
    for (;;) {
        if (TakeCancel()) return {};
        if (!state.alive) return {0, HidErrorFromErrno(ENODEV)};
        if (!queue.empty() && queue.front().dueMs <= m_core->NowMs()) {
            const Pending p = queue.front();
            queue.pop_front();
            std::copy_n(p.bytes.begin(), std::min(p.count, buffer.size()), buffer.begin());
            state.deliveredUnacked = true;
            return {p.count, {}};
        }
        auto wakeAt = deadline;
        if (m_core->clock == Clock::Real && !queue.empty()) {
            wakeAt = std::min(wakeAt, m_core->RealTimeOf(queue.front().dueMs));
        }
        if (m_core->cv.wait_until(lock, wakeAt) == std::cv_status::timeout &&
            SteadyClock::now() >= deadline) {
            return {};
        }
    }
}

namespace {

class VirtualPause final : public PollPause {
  public:
    explicit VirtualPause(std::shared_ptr<SimulatedDevice::Core> core) : m_core(std::move(core)) {}
    void Pause(AnswerWait& wait) override;

  private:
    std::shared_ptr<SimulatedDevice::Core> m_core;
};

}  // namespace

std::unique_ptr<PollPause> MakeVirtualPause(std::shared_ptr<SimulatedDevice::Core> core) {
    return std::make_unique<VirtualPause>(std::move(core));
}

void VirtualPause::Pause(AnswerWait& wait) {
    // The longest a pause waits for the host's threads to take what is due; reached only when
    // a thread of the host is not running at all.
    constexpr auto kSettleLimit = std::chrono::seconds(2);
    const auto giveUp = SteadyClock::now() + kSettleLimit;
    std::unique_lock lock(m_core->mutex);
    // The host's write completes outside the simulation's lock, so look again in short steps.
    auto settle = [&] {
        while (!m_core->Quiescent(wait.WriteInFlight()) && SteadyClock::now() < giveUp) {
            m_core->cv.wait_for(lock, std::chrono::microseconds(100));
        }
    };
    // A write that is still on its way reaches the device before the clock moves, so that
    // its answer is late by exactly the latency asked for.
    settle();
    ++m_core->virtualNowMs;
    // Wake the readers only when an answer has just become due: a silent device then costs
    // a pause no thread switch at all.
    const bool due =
        std::any_of(m_core->handles.begin(), m_core->handles.end(), [&](const auto* h) {
            return !h->queue.empty() && h->queue.front().dueMs <= m_core->virtualNowMs;
        });
    if (due) {
        m_core->cv.notify_all();
        settle();
    }
}
