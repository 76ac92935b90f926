// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/sim/SimulatedDevice.h"

#include <algorithm>
#include <cerrno>

#include "device/errno/ErrnoError.h"
#include "device/sim/SimCore.h"

using sim_detail::Mode;

namespace {

std::string Upper(std::string s) {
    // The character is taken as unsigned because toupper() is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

// Sets up the shared core and schedules the scripted plug events. The default IDs are filled in
// first, because Enumerate() reads both without checking and the core keeps its own copy of the
// scenario.
SimulatedDevice::SimulatedDevice(SimScenario scenario, Clock clock, std::uint16_t defaultVendorId,
                                 std::uint16_t defaultProductId, Dispatcher& dispatcher)
    : m_scenario(std::move(scenario)), m_dispatcher(dispatcher) {
    if (!m_scenario.vendorId) m_scenario.vendorId = defaultVendorId;
    if (!m_scenario.productId) m_scenario.productId = defaultProductId;
    m_core = std::make_shared<Core>(m_scenario, clock);
    m_core->present = m_scenario.present;
    m_core->serial = m_scenario.serial;
    m_core->mode = m_scenario.startInUpdateMode ? Mode::Update : Mode::Normal;
    // Write() calls this after releasing the core's lock, possibly on another thread. Posting
    // moves the departure to the dispatcher, where GoAway() can take the lock itself.
    m_core->goAway = [this](bool restart, bool intoUpdate, int afterMs) {
        Post([this, restart, intoUpdate] { GoAway(restart, intoUpdate); }, afterMs);
    };
    if (clock == Clock::Virtual) m_pause = MakeVirtualPause(m_core);
    for (const SimPlugEvent& event : m_scenario.plugEvents) {
        Post(
            [this, event] {
                if (!event.plug) {
                    Unplug();
                    return;
                }
                if (!event.serial.empty()) {
                    std::lock_guard lock(m_core->mutex);
                    // The unit is swapped only while the port is empty. This has to come before
                    // Plug(), which takes the mode that NewUnit() prepares, and the lock is
                    // released in between because Plug() takes it too.
                    if (!m_core->present) m_core->NewUnit(event.serial);
                }
                Plug();
            },
            event.atMs);
    }
}

SimulatedDevice::~SimulatedDevice() {
    std::lock_guard lock(m_core->mutex);
    // Handles share the core and can outlive this object, while goAway points back to it. A write
    // that finds it empty no longer posts anything.
    m_core->goAway = nullptr;
}

// Lists the interfaces in a fixed order, with the device between its neighbours and only while it
// is plugged in. The neighbours stay listed when it is gone.
std::vector<HidInterfaceInfo> SimulatedDevice::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    auto other = [&list](const SimOtherInterface& o) {
        list.push_back({o.path, o.vendorId, o.productId, o.version, o.path, {}, {}});
    };
    for (const auto& o : m_scenario.before) other(o);
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->present) {
            // The serial comes from the core, not the scenario, since a scripted plug may have
            // brought a new unit.
            list.push_back({m_scenario.path, *m_scenario.vendorId, *m_scenario.productId,
                            m_scenario.version, m_scenario.path, m_core->serial,
                            m_scenario.product});
        }
    }
    for (const auto& o : m_scenario.after) other(o);
    return list;
}

std::unique_ptr<HidDevice> SimulatedDevice::Open(const std::string& path, HidAccess access,
                                                 HidError& error) {
    error = {};
    if (path == m_scenario.path) {
        {
            std::lock_guard lock(m_core->mutex);
            // Absence is checked before the scripted open failures, so an unplugged device gives
            // ENOENT whatever failure the scenario asks for.
            if (!m_core->present) {
                error = HidErrorFromErrno(ENOENT);
                return nullptr;
            }
        }
        if ((access == HidAccess::Read && m_scenario.failReadOpen) ||
            (access == HidAccess::Write && m_scenario.failWriteOpen)) {
            error = HidErrorFromErrno(m_scenario.openErrorCode);
            return nullptr;
        }
        return std::make_unique<Handle>(m_core, access, true);
    }
    auto isOther = [&](const SimOtherInterface& o) { return o.path == path; };
    if (std::any_of(m_scenario.before.begin(), m_scenario.before.end(), isOther) ||
        std::any_of(m_scenario.after.begin(), m_scenario.after.end(), isOther)) {
        // A handle of a neighbour takes part in the registry but is no target: its writes never
        // reach the firmware and no answer is queued for it.
        return std::make_unique<Handle>(m_core, access, false);
    }
    error = HidErrorFromErrno(ENOENT);
    return nullptr;
}

// Tells whether a path belongs to this scenario, even while the device is unplugged; Open() would
// then fail. The spelling must match exactly, capitals included.
bool SimulatedDevice::Serves(const std::string& path) const {
    auto isOther = [&](const SimOtherInterface& o) { return o.path == path; };
    return path == m_scenario.path ||
           std::any_of(m_scenario.before.begin(), m_scenario.before.end(), isOther) ||
           std::any_of(m_scenario.after.begin(), m_scenario.after.end(), isOther);
}

void SimulatedDevice::Watch(HotplugHandler handler) {
    m_handler = std::move(handler);
}

PollPause& SimulatedDevice::Pause() {
    // Only the virtual clock has a pause of its own; with the real clock the platform's default is
    // used.
    return m_pause ? *m_pause : HidPlatform::Pause();
}

void SimulatedDevice::Post(std::function<void()> fn, int delayMs) {
    // Any thread: a write on the write-wait thread may make the device go away.
    if (delayMs <= 0) {
        m_dispatcher.Post(m_guard.Wrap(std::move(fn)));
        return;
    }
    // The delay is set up from within a posted function, so PostDelayed() is called from the
    // dispatcher whichever thread asked. The time therefore counts from when that function runs.
    m_dispatcher.Post(m_guard.Wrap([this, fn = std::move(fn), delayMs]() mutable {
        m_dispatcher.PostDelayed(std::chrono::milliseconds(delayMs), m_guard.Wrap(std::move(fn)));
    }));
}

void SimulatedDevice::GoAway(bool restart, bool intoUpdateMode, int waitedMs) {
    {
        std::lock_guard lock(m_core->mutex);
        // A device leaves the bus after its last answer has left it. Where the program that
        // reads the answer runs on another thread than this event (several devices served
        // at once), the answer would otherwise go with the handle before it is read. A
        // program that no longer reads gets a quarter of a second.
        constexpr int kLongestDetachWaitMs = 250;
        const bool answerOnItsWay =
            std::any_of(m_core->handles.begin(), m_core->handles.end(),
                        [](const auto* h) { return h->target && !h->queue.empty(); });
        // Looks again about every millisecond, with waitedMs counting the rounds. Until then the
        // device stays present and its handles work. Answers not yet due count as well, and those
        // left after 250 rounds are dropped.
        if (answerOnItsWay && waitedMs < kLongestDetachWaitMs) {
            Post([this, restart, intoUpdateMode,
                  waitedMs] { GoAway(restart, intoUpdateMode, waitedMs + 1); },
                 1);
            return;
        }
        m_core->present = false;
        m_core->InvalidateHandles();
        if (restart) {
            ++m_core->restarts;
            // Kept for Plug(), so a device plugged in by hand during the restart comes up in the
            // mode the restart was heading for.
            m_core->restartInto = intoUpdateMode ? Mode::Update : Mode::Normal;
        }
    }
    const std::string notified = NotifiedPath();
    // The handler runs without the lock, so it can call Enumerate() or Open(), which take it. The
    // arrival is posted only afterwards, so removal is reported first.
    if (m_handler) m_handler(HotplugKind::Removal, notified);
    if (!restart || !m_scenario.comesBack) return;
    // The restart under way is already counted: with a limit of 2, the first and second come back
    // and the third, 3 > 2, stays away.
    if (m_scenario.maxRestarts && Restarts() > *m_scenario.maxRestarts) return;
    Post(
        [this, intoUpdateMode, notified] {
            {
                std::lock_guard lock(m_core->mutex);
                // Leaving here also keeps the host from getting a second arrival for the same
                // plug.
                if (m_core->present) return;  // plugged in by hand meanwhile
                m_core->present = true;
                m_core->mode = intoUpdateMode ? Mode::Update : Mode::Normal;
            }
            if (m_handler) m_handler(HotplugKind::Arrival, notified);
        },
        m_scenario.restartMs);
}

std::string SimulatedDevice::NotifiedPath() const {
    // Only notifications change their spelling; Enumerate() and Open() keep the scenario's, so a
    // host has to match the two without regard to case.
    return m_scenario.notifyUpperCasePath ? Upper(m_scenario.path) : m_scenario.path;
}

// The handles fail at once, while the host hears of the removal later through the dispatcher.
// Unplugging an absent device does nothing and sends no notice.
void SimulatedDevice::Unplug() {
    {
        std::lock_guard lock(m_core->mutex);
        if (!m_core->present) return;
        m_core->present = false;
        m_core->restartInto = m_core->mode;  // plugged back in, it is as it was
        m_core->InvalidateHandles();
    }
    Post(
        [this] {
            if (m_handler) m_handler(HotplugKind::Removal, NotifiedPath());
        },
        0);
}

void SimulatedDevice::Plug(bool announce) {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->present) return;
        m_core->present = true;
        m_core->mode = m_core->restartInto;
    }
    // Without an announcement the device is there, but the host finds it only by listing the
    // interfaces.
    if (!announce) return;
    Post(
        [this] {
            if (m_handler) m_handler(HotplugKind::Arrival, NotifiedPath());
        },
        0);
}

// Returns a copy of the accepted records in order, each whole with its length and checksum bytes.
// They add up across restarts until a new unit is plugged in.
std::vector<std::uint8_t> SimulatedDevice::AcceptedBytes() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->accepted;
}

std::uint32_t SimulatedDevice::DataBlocks() const {
    std::lock_guard lock(m_core->mutex);
    // Blocks the firmware ignored, for instance outside update mode, are included.
    return m_core->dataBlocks;
}

std::uint32_t SimulatedDevice::Restarts() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->restarts;
}

std::vector<Report> SimulatedDevice::OutputReports() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->outputReports;
}

std::size_t SimulatedDevice::OpenHandles() const {
    std::lock_guard lock(m_core->mutex);
    // Counts the device's own handles, including those an unplug has made useless but whose owner
    // has not closed them yet.
    return static_cast<std::size_t>(std::count_if(m_core->handles.begin(), m_core->handles.end(),
                                                  [](const auto* h) { return h->target; }));
}
