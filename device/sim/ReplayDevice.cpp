// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/sim/ReplayDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>

#include "device/TargetDevice.h"
#include "device/errno/ErrnoError.h"
#include "device/sim/RegisteredHandle.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = CaptureEvent::Kind;
using Operation = CaptureEvent::Operation;

// What a read returns once it is due: an input report, or a failure the capture saw.
struct DueRead {
    std::int64_t dueUs = 0;  // from the replay's start
    std::vector<std::uint8_t> data;
    HidError error;
};

std::string ByteText(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// Where `sent` first differs from `captured`, in words; empty when they are the same.
std::string Difference(std::span<const std::uint8_t> sent,
                       const std::vector<std::uint8_t>& captured) {
    const std::size_t common = std::min(sent.size(), captured.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (sent[i] != captured[i]) {
            return "byte " + std::to_string(i) + " is " + ByteText(sent[i]) + ", the capture has " +
                   ByteText(captured[i]);
        }
    }
    if (sent.size() != captured.size()) {
        return std::to_string(sent.size()) + " bytes, the capture has " +
               std::to_string(captured.size());
    }
    return {};
}

HidError StoppedError() {
    return {HidError::Kind::Gone, 0, "the replay of the capture has stopped", {}};
}

// What the replay keeps of one open handle; guarded by the core's lock.
struct HandleState {
    HandleState(std::string p, HidAccess a) : path(std::move(p)), access(a) {}
    const std::string path;
    const HidAccess access;
    bool alive = true;
};

}  // namespace

// What the handles and the device share, behind one lock (the registry's `mutex`; its
// `handles` are the open handles' states).
struct ReplayDevice::Core : sim_detail::HandleRegistry<HandleState> {
    explicit Core(Capture c) : capture(std::move(c)), start(Clock::now()) {
        for (std::size_t i = 0; i < capture.events.size(); ++i) {
            const CaptureEvent& e = capture.events[i];
            if (e.kind == Kind::Out) outs.push_back(i);
            if (e.kind == Kind::Open || (e.kind == Kind::Error && e.operation == Operation::Open))
                opens.push_back(i);
        }
    }

    std::int64_t NowUs() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    }
    // Where the events that follow output report `k` (from 0) end: at the next report.
    std::size_t SegmentEnd(std::size_t k) const {
        return k + 1 < outs.size() ? outs[k + 1] : capture.events.size();
    }
    // Queues the reads of events [from, to), `baseUs` standing for the capture's `originUs`;
    // returns the failure of the write, if the capture has one there.
    HidError QueueReads(std::size_t from, std::size_t to, std::int64_t originUs,
                        std::int64_t baseUs);
    void Invalidate(const std::string& path);  // under the lock

    const Capture capture;
    const Clock::time_point start;
    std::vector<std::size_t> outs;   // the events that are output reports, in order
    std::vector<std::size_t> opens;  // the events that are opens, done or failed, in order

    struct Interface {
        HidInterfaceInfo info;
        bool present = false;
    };
    std::vector<Interface> interfaces;
    std::deque<DueRead> reads;
    std::size_t sent = 0;
    std::size_t opened = 0;
    std::string stopped;
    // Set by the device for the handles' writes; cleared when the device goes.
    std::function<void(std::size_t from, std::size_t to, std::int64_t baseUs)> afterWrite;
    std::function<void()> stop;
};

class ReplayDevice::Handle final : public sim_detail::RegisteredHandle<HandleState> {
  public:
    Handle(std::shared_ptr<Core> core, std::string path, HidAccess access)
        : RegisteredHandle(core, {std::move(path), access}), m_core(std::move(core)) {}

    HidError Write(std::span<const std::uint8_t> report) override;
    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;

  private:
    std::shared_ptr<Core> m_core;
};

HidError ReplayDevice::Core::QueueReads(std::size_t from, std::size_t to, std::int64_t originUs,
                                        std::int64_t baseUs) {
    HidError writeError;
    for (std::size_t i = from; i < to; ++i) {
        const CaptureEvent& e = capture.events[i];
        const std::int64_t due = baseUs + (e.us - originUs);
        if (e.kind == Kind::In) reads.push_back({due, e.data, {}});
        if (e.kind == Kind::Error && e.operation == Operation::Read)
            reads.push_back({due, {}, e.error});
        if (e.kind == Kind::Error && e.operation == Operation::Write && !writeError)
            writeError = e.error;
    }
    return writeError;
}

void ReplayDevice::Core::Invalidate(const std::string& path) {
    for (HandleState* h : handles) {
        if (path.empty() || SamePath(h->path, path)) h->alive = false;
    }
    reads.clear();
    cv.notify_all();
}

HidError ReplayDevice::Handle::Write(std::span<const std::uint8_t> report) {
    std::function<void(std::size_t, std::size_t, std::int64_t)> afterWrite;
    std::function<void()> stop;
    std::size_t from = 0;
    std::size_t to = 0;
    std::int64_t base = 0;
    HidError result;
    {
        std::lock_guard lock(m_core->mutex);
        if (!Mine().alive) return HidErrorFromErrno(ENODEV);
        if (!m_core->stopped.empty()) return StoppedError();
        const std::size_t k = m_core->sent;
        const std::string number = "output report " + std::to_string(k + 1);
        if (k >= m_core->outs.size()) {
            m_core->stopped = number + " is not in the capture, which ends after report " +
                              std::to_string(m_core->outs.size());
        } else {
            const std::string difference =
                Difference(report, m_core->capture.events[m_core->outs[k]].data);
            if (!difference.empty())
                m_core->stopped = number + " differs from the capture (" + difference + ")";
        }
        if (!m_core->stopped.empty()) {
            // The tool must not wait for answers that cannot come: the device is gone for it.
            m_core->Invalidate({});
            stop = m_core->stop;
        } else {
            ++m_core->sent;
            from = m_core->outs[k] + 1;
            to = m_core->SegmentEnd(k);
            base = m_core->NowUs();
            result = m_core->QueueReads(from, to, m_core->capture.events[m_core->outs[k]].us, base);
            m_core->cv.notify_all();
            afterWrite = m_core->afterWrite;
        }
    }
    if (stop) {
        stop();
        return StoppedError();
    }
    if (afterWrite) afterWrite(from, to, base);
    return result;
}

HidReadResult ReplayDevice::Handle::Read(std::span<std::uint8_t> buffer,
                                         std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(m_core->mutex);
    HandleState& state = Mine();
    for (;;) {
        if (TakeCancel()) return {};
        if (!state.alive) return {0, HidErrorFromErrno(ENODEV)};
        auto wakeAt = deadline;
        if (state.access == HidAccess::Read && !m_core->reads.empty()) {
            const DueRead& next = m_core->reads.front();
            if (next.dueUs <= m_core->NowUs()) {
                const DueRead read = next;
                m_core->reads.pop_front();
                if (read.error) {
                    if (read.error.kind == HidError::Kind::Gone) state.alive = false;
                    return {0, read.error};
                }
                const std::size_t count = std::min(read.data.size(), buffer.size());
                std::copy_n(read.data.begin(), count, buffer.begin());
                return {count, {}};
            }
            wakeAt = std::min(wakeAt, m_core->start + std::chrono::microseconds(next.dueUs));
        }
        if (m_core->cv.wait_until(lock, wakeAt) == std::cv_status::timeout &&
            Clock::now() >= deadline) {
            return {};
        }
    }
}

ReplayDevice::ReplayDevice(Capture capture, Dispatcher& dispatcher)
    : m_core(std::make_shared<Core>(std::move(capture))), m_dispatcher(dispatcher) {
    const auto& events = m_core->capture.events;
    // The interfaces as the capture's first enumeration found them; any that came later are
    // listed once they arrive.
    bool first = true;
    for (const CaptureEvent& e : events) {
        if (e.kind != Kind::Interfaces) continue;
        for (const HidInterfaceInfo& info : e.interfaces) {
            const bool known = std::any_of(
                m_core->interfaces.begin(), m_core->interfaces.end(),
                [&](const Core::Interface& i) { return SamePath(i.info.path, info.path); });
            if (!known) m_core->interfaces.push_back({info, first});
        }
        first = false;
    }
    m_core->afterWrite = [this](std::size_t from, std::size_t to, std::int64_t baseUs) {
        ScheduleHotplug(from, to, baseUs);
    };
    m_core->stop = [this] { m_dispatcher.Post(m_guard.Wrap([this] { Stop(); })); };
    // What the capture saw before the tool's first report, on the replay's clock from now.
    const std::size_t end = m_core->outs.empty() ? events.size() : m_core->outs.front();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->QueueReads(0, end, 0, 0);
    }
    ScheduleHotplug(0, end, 0);
}

ReplayDevice::~ReplayDevice() {
    std::lock_guard lock(m_core->mutex);
    m_core->afterWrite = nullptr;
    m_core->stop = nullptr;
}

void ReplayDevice::ScheduleHotplug(std::size_t from, std::size_t to, std::int64_t baseUs) {
    // Any thread (a write on the write-wait thread): timers are set on the dialog thread.
    const std::int64_t originUs = from == 0 ? 0 : m_core->capture.events[from - 1].us;
    m_dispatcher.Post(m_guard.Wrap([this, from, to, baseUs, originUs] {
        for (std::size_t i = from; i < to; ++i) {
            const CaptureEvent& e = m_core->capture.events[i];
            if (e.kind != Kind::Arrival && e.kind != Kind::Removal) continue;
            const std::int64_t dueUs = baseUs + (e.us - originUs);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
                std::chrono::microseconds(std::max<std::int64_t>(0, dueUs - m_core->NowUs())));
            m_dispatcher.PostDelayed(wait, m_guard.Wrap([this, i] { Hotplug(i, 0); }));
        }
    }));
}

void ReplayDevice::Hotplug(std::size_t event, int waitedMs) {
    const CaptureEvent& e = m_core->capture.events[event];
    {
        std::lock_guard lock(m_core->mutex);
        if (!m_core->stopped.empty()) return;
        if (e.kind == Kind::Removal) {
            // The tool took every answer that came before this removal in the capture: one
            // still waiting for the read thread must reach it before the handles go. A tool
            // that no longer reads gets a quarter of a second.
            constexpr int kLongestWaitMs = 250;
            const bool answerWaiting =
                !m_core->reads.empty() && m_core->reads.front().dueUs <= m_core->NowUs();
            if (answerWaiting && waitedMs < kLongestWaitMs) {
                m_dispatcher.PostDelayed(
                    std::chrono::milliseconds(1),
                    m_guard.Wrap([this, event, waitedMs] { Hotplug(event, waitedMs + 1); }));
                return;
            }
            m_core->Invalidate(e.path);
        }
        for (Core::Interface& i : m_core->interfaces) {
            if (!SamePath(i.info.path, e.path)) continue;
            i.present = e.kind == Kind::Arrival;
            if (!i.present) continue;
            // As the device came back: its node and strings may have changed with its mode.
            const auto& events = m_core->capture.events;
            for (std::size_t later = event + 1; later < events.size(); ++later) {
                const auto& listed = events[later].interfaces;
                const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& l) {
                    return SamePath(l.path, e.path);
                });
                if (found == listed.end()) continue;
                i.info = *found;
                break;
            }
        }
    }
    if (m_handler) {
        m_handler(e.kind == Kind::Arrival ? HotplugKind::Arrival : HotplugKind::Removal, e.path);
    }
}

void ReplayDevice::Stop() {
    if (m_onStop) m_onStop();
}

std::vector<HidInterfaceInfo> ReplayDevice::Enumerate() {
    std::lock_guard lock(m_core->mutex);
    std::vector<HidInterfaceInfo> list;
    for (const Core::Interface& i : m_core->interfaces) {
        if (i.present) list.push_back(i.info);
    }
    return list;
}

std::unique_ptr<HidDevice> ReplayDevice::Open(const std::string& path, HidAccess access,
                                              HidError& error) {
    error = {};
    {
        std::lock_guard lock(m_core->mutex);
        const bool present = std::any_of(
            m_core->interfaces.begin(), m_core->interfaces.end(),
            [&](const Core::Interface& i) { return i.present && SamePath(i.info.path, path); });
        if (!present) {
            error = HidErrorFromErrno(ENOENT);
            return nullptr;
        }
        const std::size_t k = m_core->opened++;
        if (k < m_core->opens.size()) {
            const CaptureEvent& captured = m_core->capture.events[m_core->opens[k]];
            if (captured.kind == Kind::Error) {
                error = captured.error;
                return nullptr;
            }
        }
    }
    // Outside the lock: a handle enters itself into the core's list under it.
    return std::make_unique<Handle>(m_core, path, access);
}

void ReplayDevice::Watch(HotplugHandler handler) {
    m_handler = std::move(handler);
}

std::string ReplayDevice::Stopped() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->stopped;
}

std::size_t ReplayDevice::Followed() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->sent;
}
