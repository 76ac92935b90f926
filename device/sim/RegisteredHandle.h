// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the handles of the in-process devices (the simulated device, the replay of a capture)
// have in common: each enters itself into its device's list of open handles, under the one lock
// the device and its handles share, and leaves it when it goes; and each keeps the seam's rule
// for CancelRead (HidPlatform.h). Only the simulation's own sources include this.

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "device/HidPlatform.h"

namespace sim_detail {

// The lock a device shares with its handles, the condition variable its waiting Reads sleep
// on, and its open handles. `State` is what the device keeps of each handle and works on under
// the lock (the reports on their way to it, whether it still works).
template <typename State>
struct HandleRegistry {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::vector<State*> handles;  // guarded by `mutex`
};

// A handle in its device's registry, from its construction to its destruction. The device
// reaches a handle only through its State, which lives here rather than in the derived handle:
// the derived handle's own members are gone before this destructor takes the state out of the
// list, and the device must find the state whole until then.
template <typename State>
class RegisteredHandle : public HidDevice {
  public:
    RegisteredHandle(const RegisteredHandle&) = delete;
    RegisteredHandle& operator=(const RegisteredHandle&) = delete;

    // Any thread. The cancel waits under the lock for the one Read that takes it (TakeCancel);
    // a Read asleep on the condition variable wakes to take it now.
    void CancelRead() final {
        {
            std::lock_guard lock(m_registry->mutex);
            m_cancelled = true;
        }
        m_registry->cv.notify_all();
    }

  protected:
    RegisteredHandle(std::shared_ptr<HandleRegistry<State>> registry, State state)
        : m_registry(std::move(registry)), m_state(std::move(state)) {
        std::lock_guard lock(m_registry->mutex);
        m_registry->handles.push_back(&m_state);
    }
    ~RegisteredHandle() override {
        {
            std::lock_guard lock(m_registry->mutex);
            auto& hs = m_registry->handles;
            hs.erase(std::remove(hs.begin(), hs.end(), &m_state), hs.end());
        }
        // Whoever waits for the device's handles to settle must look at them again.
        m_registry->cv.notify_all();
    }

    // Under the lock, before a Read looks for a report: true when a cancel is there for this
    // Read, which then returns with nothing. It takes the cancel: the next Read waits as usual.
    bool TakeCancel() { return std::exchange(m_cancelled, false); }

    // This handle's state; guarded by the lock but for what never changes after construction.
    State& Mine() { return m_state; }
    const State& Mine() const { return m_state; }

  private:
    // Shared: a handle may outlive its device (the transport lets go of it last).
    const std::shared_ptr<HandleRegistry<State>> m_registry;
    State m_state;
    bool m_cancelled = false;  // guarded by the registry's lock
};

}  // namespace sim_detail
