#include "device/sim/SimulatedDevice.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device/LinkState.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

enum class Mode { Normal, Update };

struct Pending {
    Report bytes{};
    std::size_t count = 0;
    std::int64_t dueMs = 0;
};

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

// Everything the handles and the device share, behind one lock.
struct SimulatedDevice::Core {
    Core(const SimScenario& s, Clock c) : scenario(s), clock(c), start(SteadyClock::now()) {}

    const SimScenario scenario;
    const Clock clock;
    const SteadyClock::time_point start;

    mutable std::mutex mutex;
    std::condition_variable cv;
    std::int64_t virtualNowMs = 0;
    bool present = true;
    Mode mode = Mode::Normal;
    Mode restartInto = Mode::Normal;  // the mode a restart that is under way comes back in
    std::vector<Handle*> handles;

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

    // Set by a write that must make the device go away; acted on by the owner.
    std::function<void(bool restart, bool intoUpdateMode)> goAway;

    std::int64_t NowMs() const {
        if (clock == Clock::Virtual) return virtualNowMs;
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
            .count();
    }
    SteadyClock::time_point RealTimeOf(std::int64_t ms) const {
        return start + std::chrono::milliseconds(ms);
    }

    void Answer(const Report& bytes, std::size_t count, int extraLatencyMs);
    void Receive(const Report& report, bool& leave, bool& restart, bool& intoUpdate);
    void ReceiveCommand(const Report& report, bool& restart, bool& intoUpdate);
    void ReceiveData(const Report& report, bool& restart, bool& intoUpdate);
    void InvalidateHandles();
    bool Quiescent() const;
};

class SimulatedDevice::Handle final : public HidDevice {
  public:
    Handle(std::shared_ptr<Core> core, HidAccess access, bool target)
        : m_core(std::move(core)), m_access(access), m_target(target) {
        std::lock_guard lock(m_core->mutex);
        m_core->handles.push_back(this);
    }
    ~Handle() override {
        {
            std::lock_guard lock(m_core->mutex);
            auto& hs = m_core->handles;
            hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
        }
        m_core->cv.notify_all();
    }

    HidError Write(std::span<const std::uint8_t> report) override;
    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    void CancelRead() override {
        {
            std::lock_guard lock(m_core->mutex);
            cancelled = true;
        }
        m_core->cv.notify_all();
    }

    // Guarded by the core's lock.
    bool alive = true;
    bool deliveredUnacked = false;
    bool cancelled = false;
    std::deque<Pending> queue;
    HidAccess Access() const { return m_access; }
    bool Target() const { return m_target; }

  private:
    std::shared_ptr<Core> m_core;
    HidAccess m_access;
    bool m_target;
};

void SimulatedDevice::Core::Answer(const Report& bytes, std::size_t count, int extraLatencyMs) {
    const std::int64_t due = NowMs() + scenario.answerLatencyMs + extraLatencyMs;
    for (Handle* h : handles) {
        if (h->alive && h->Target() && h->Access() == HidAccess::Read) {
            h->queue.push_back({bytes, std::min(count, kReportSize), due});
        }
    }
    cv.notify_all();
}

void SimulatedDevice::Core::InvalidateHandles() {
    for (Handle* h : handles) {
        if (h->Target()) {
            h->alive = false;
            h->queue.clear();
        }
    }
    record.clear();
    recordSize = 0;
    cv.notify_all();
}

bool SimulatedDevice::Core::Quiescent() const {
    if (g_bWritePending.load() != 0) return false;
    const std::int64_t now = NowMs();
    for (const Handle* h : handles) {
        if (!h->alive || h->Access() != HidAccess::Read) continue;
        if (h->deliveredUnacked) return false;
        if (!h->queue.empty() && h->queue.front().dueMs <= now) return false;
    }
    return true;
}

void SimulatedDevice::Core::Receive(const Report& report, bool& leave, bool& restart,
                                    bool& intoUpdate) {
    outputReports.push_back(report);
    if (scenario.scripted) {
        if (report[1] == FRAME_DATA) ++dataBlocks;
        if (nextScripted >= scenario.scriptedAnswers.size()) return;
        const SimScriptedAnswer& a = scenario.scriptedAnswers[nextScripted++];
        if (a.count == 0) return;
        Report answer;
        std::copy(a.bytes.begin(), a.bytes.end(), answer.begin());
        Answer(answer, a.count, 0);
        const bool updateRequest = report[1] == FRAME_COMMAND &&
                                   std::memcmp(&report[2], g_UpdateCommand, kCommandLength) == 0;
        if (updateRequest && a.count > kResetReplyLength + 1 &&
            ClassifyUpdateReply(answer) == ReplyKind::Reset) {
            restart = true;
            leave = true;
        }
        return;
    }
    if (report[1] == FRAME_COMMAND) {
        ++commands;
        if (scenario.unplugAfterCommand && commands == *scenario.unplugAfterCommand) {
            leave = true;
            return;
        }
        ReceiveCommand(report, restart, intoUpdate);
        leave = restart;
    } else if (report[1] == FRAME_DATA) {
        ++dataBlocks;
        if (scenario.unplugAfterBlock && dataBlocks == *scenario.unplugAfterBlock) {
            leave = true;
            return;
        }
        ReceiveData(report, restart, intoUpdate);
        leave = restart;
    }
}

void SimulatedDevice::Core::ReceiveCommand(const Report& report, bool& restart, bool& intoUpdate) {
    if (scenario.silent) return;
    Report answer{};
    if (std::memcmp(&report[2], g_GetVersionCommand, kCommandLength) == 0) {
        static constexpr char kVersion[] = "TRAVENQUORIDEX VER ";
        answer[kReplyOffset] = 0x5A;
        answer[kReplyOffset + 1] = 0xA5;
        std::memcpy(&answer[kReplyOffset + 2], kVersion, sizeof kVersion - 1);
        const std::size_t at = kReplyOffset + 2 + sizeof kVersion - 1;
        answer[at] = static_cast<std::uint8_t>(scenario.version >> 8);
        answer[at + 1] = static_cast<std::uint8_t>(scenario.version);
        Answer(answer, scenario.versionAnswerBytes, 0);
    } else if (std::memcmp(&report[2], g_UpdateCommand, kCommandLength) == 0) {
        if (mode == Mode::Update && !scenario.resetReplyAlways) {
            std::memcpy(&answer[kReplyOffset], g_UpdateReply, kUpdateReplyLength);
            record.clear();
            recordSize = 0;
        } else {
            std::memcpy(&answer[kReplyOffset], g_ResetReply, kResetReplyLength);
            restart = true;
            intoUpdate = true;
        }
        Answer(answer, scenario.updateAnswerBytes, 0);
    }
}

void SimulatedDevice::Core::ReceiveData(const Report& report, bool& restart, bool& intoUpdate) {
    if (scenario.silent || mode != Mode::Update) return;
    // The frame does not say how long its payload is: the record's own length field does.
    if (record.empty()) {
        recordSize = ((static_cast<std::uint32_t>(report[2]) << 8) | report[3]) + 2;
    }
    const std::uint32_t take = std::min<std::uint32_t>(
        kMaxPayload, recordSize - static_cast<std::uint32_t>(record.size()));
    record.insert(record.end(), report.begin() + 2, report.begin() + 2 + take);

    Report answer{};
    answer[kReplyOffset] = 0x5A;
    answer[kReplyOffset + 1] = 0xA5;
    if (record.size() < recordSize) {
        answer[kStatusOffset] = UPDATE_STATUS_RECORD_OK;  // block taken; the record goes on
        Answer(answer, scenario.dataAnswerBytes, 0);
        return;
    }

    const std::uint32_t recordNo = acceptedRecords + 1;
    attempt = recordNo == lastJudgedRecord ? attempt + 1 : 1;
    lastJudgedRecord = recordNo;

    std::uint16_t sum = 0;
    for (std::uint32_t i = 2; i + 2 < recordSize; ++i)
        sum = static_cast<std::uint16_t>(sum + record[i]);
    const std::uint16_t checksum =
        static_cast<std::uint16_t>(record[recordSize - 2] | (record[recordSize - 1] << 8));
    const bool good = recordSize >= 4 && static_cast<std::uint16_t>(sum + checksum) == 0;
    std::uint8_t status = good ? UPDATE_STATUS_RECORD_OK : UPDATE_STATUS_CRC_ERROR;
    if (good && scenario.completeAfterRecord && recordNo == *scenario.completeAfterRecord) {
        status = UPDATE_STATUS_COMPLETE;
    }

    std::size_t count = scenario.dataAnswerBytes;
    int extraLatency = 0;
    bool silence = false;
    for (const SimRecordFault& f : scenario.recordFaults) {
        if (f.record != recordNo || f.attempt != attempt) continue;
        switch (f.kind) {
            case SimRecordFault::Kind::Silence:
                silence = true;
                break;
            case SimRecordFault::Kind::Status:
                status = static_cast<std::uint8_t>(f.value);
                break;
            case SimRecordFault::Kind::Short:
                count = static_cast<std::size_t>(std::max(f.value, 0));
                break;
            case SimRecordFault::Kind::Slow:
                extraLatency += f.value;
                break;
        }
    }
    // A record the device does not answer, or answers with a rejection, is not written.
    if (!silence && good &&
        (status == UPDATE_STATUS_RECORD_OK || status == UPDATE_STATUS_COMPLETE)) {
        accepted.insert(accepted.end(), record.begin(), record.end());
        ++acceptedRecords;
    }
    record.clear();
    recordSize = 0;
    if (silence) return;
    answer[kStatusOffset] = status;
    if (count > 0) Answer(answer, count, extraLatency);
    if (status == UPDATE_STATUS_COMPLETE) {
        restart = true;  // the new firmware starts by itself
        intoUpdate = false;
    }
}

HidError SimulatedDevice::Handle::Write(std::span<const std::uint8_t> report) {
    bool leave = false;
    bool restart = false;
    bool intoUpdate = false;
    std::function<void(bool, bool)> goAway;
    {
        std::lock_guard lock(m_core->mutex);
        if (!alive) return HidErrorFromErrno(ENODEV);
        if (m_core->scenario.writeErrorCode)
            return HidErrorFromErrno(*m_core->scenario.writeErrorCode);
        if (!m_target) return {};
        Report r{};
        std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
        m_core->Receive(r, leave, restart, intoUpdate);
        if (leave && !restart) {
            // Pulled out: every handle fails from this moment on.
            m_core->present = false;
            m_core->InvalidateHandles();
        }
        goAway = m_core->goAway;
    }
    if (leave && goAway) goAway(restart, intoUpdate);
    return {};
}

HidReadResult SimulatedDevice::Handle::Read(std::span<std::uint8_t> buffer,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::unique_lock lock(m_core->mutex);
    if (deliveredUnacked) {
        deliveredUnacked = false;  // the previous report has been taken care of
        if (m_core->clock == Clock::Virtual) m_core->cv.notify_all();  // a pause may wait on it
    }
    for (;;) {
        if (cancelled) return {};
        if (!alive) return {0, HidErrorFromErrno(ENODEV)};
        if (!queue.empty() && queue.front().dueMs <= m_core->NowMs()) {
            const Pending p = queue.front();
            queue.pop_front();
            std::copy_n(p.bytes.begin(), std::min(p.count, buffer.size()), buffer.begin());
            deliveredUnacked = true;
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
    void Pause() override;

  private:
    std::shared_ptr<SimulatedDevice::Core> m_core;
};

}  // namespace

void VirtualPause::Pause() {
    // The longest a pause waits for the host's threads to take what is due; reached only when
    // a thread of the host is not running at all.
    constexpr auto kSettleLimit = std::chrono::seconds(2);
    const auto giveUp = SteadyClock::now() + kSettleLimit;
    std::unique_lock lock(m_core->mutex);
    // g_bWritePending is cleared outside the simulation's lock, so look again in short steps.
    auto settle = [&] {
        while (!m_core->Quiescent() && SteadyClock::now() < giveUp) {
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

SimulatedDevice::SimulatedDevice(SimScenario scenario, Clock clock, std::uint16_t defaultVendorId,
                                 std::uint16_t defaultProductId)
    : m_scenario(std::move(scenario)) {
    if (!m_scenario.vendorId) m_scenario.vendorId = defaultVendorId;
    if (!m_scenario.productId) m_scenario.productId = defaultProductId;
    m_core = std::make_shared<Core>(m_scenario, clock);
    m_core->present = m_scenario.present;
    m_core->mode = m_scenario.startInUpdateMode ? Mode::Update : Mode::Normal;
    m_core->goAway = [this](bool restart, bool intoUpdate) {
        Post([this, restart, intoUpdate] { GoAway(restart, intoUpdate); }, 0);
    };
    if (clock == Clock::Virtual) m_pause = std::make_unique<VirtualPause>(m_core);
}

SimulatedDevice::~SimulatedDevice() {
    std::lock_guard lock(m_core->mutex);
    m_core->goAway = nullptr;
}

std::vector<HidInterfaceInfo> SimulatedDevice::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    for (const auto& o : m_scenario.before)
        list.push_back({o.path, o.vendorId, o.productId, o.version});
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->present) {
            list.push_back(
                {m_scenario.path, *m_scenario.vendorId, *m_scenario.productId, m_scenario.version});
        }
    }
    for (const auto& o : m_scenario.after)
        list.push_back({o.path, o.vendorId, o.productId, o.version});
    return list;
}

std::unique_ptr<HidDevice> SimulatedDevice::Open(const std::string& path, HidAccess access,
                                                 HidError& error) {
    error = {};
    if (path == m_scenario.path) {
        {
            std::lock_guard lock(m_core->mutex);
            if (!m_core->present) {
                error = HidErrorFromErrno(ENOENT);
                return nullptr;
            }
        }
        if ((access == HidAccess::Read && m_scenario.failReadOpen) ||
            (access == HidAccess::Write && m_scenario.failWriteOpen)) {
            error = HidErrorFromErrno(EACCES);
            return nullptr;
        }
        return std::make_unique<Handle>(m_core, access, true);
    }
    auto isOther = [&](const SimOtherInterface& o) { return o.path == path; };
    if (std::any_of(m_scenario.before.begin(), m_scenario.before.end(), isOther) ||
        std::any_of(m_scenario.after.begin(), m_scenario.after.end(), isOther)) {
        return std::make_unique<Handle>(m_core, access, false);
    }
    error = HidErrorFromErrno(ENOENT);
    return nullptr;
}

void SimulatedDevice::Watch(HotplugHandler handler) {
    m_handler = std::move(handler);
}

PollPause* SimulatedDevice::Pause() {
    return m_pause.get();
}

void SimulatedDevice::Post(std::function<void()> fn, int delayMs) {
    if (delayMs <= 0) {
        QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        &m_context,
        [this, fn = std::move(fn), delayMs]() mutable {
            QTimer::singleShot(delayMs, &m_context, std::move(fn));
        },
        Qt::QueuedConnection);
}

void SimulatedDevice::GoAway(bool restart, bool intoUpdateMode) {
    {
        std::lock_guard lock(m_core->mutex);
        m_core->present = false;
        m_core->InvalidateHandles();
        if (restart) {
            ++m_core->restarts;
            m_core->restartInto = intoUpdateMode ? Mode::Update : Mode::Normal;
        }
    }
    const std::string notified = NotifiedPath();
    if (m_handler) m_handler(HotplugKind::Removal, notified);
    if (!restart || !m_scenario.comesBack) return;
    if (m_scenario.maxRestarts && Restarts() > *m_scenario.maxRestarts) return;
    Post(
        [this, intoUpdateMode, notified] {
            {
                std::lock_guard lock(m_core->mutex);
                if (m_core->present) return;  // plugged in by hand meanwhile
                m_core->present = true;
                m_core->mode = intoUpdateMode ? Mode::Update : Mode::Normal;
            }
            if (m_handler) m_handler(HotplugKind::Arrival, notified);
        },
        m_scenario.restartMs);
}

std::string SimulatedDevice::NotifiedPath() const {
    return m_scenario.notifyUpperCasePath ? Upper(m_scenario.path) : m_scenario.path;
}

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
    if (!announce) return;
    Post(
        [this] {
            if (m_handler) m_handler(HotplugKind::Arrival, NotifiedPath());
        },
        0);
}

std::vector<std::uint8_t> SimulatedDevice::AcceptedBytes() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->accepted;
}

std::uint32_t SimulatedDevice::AcceptedRecords() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->acceptedRecords;
}

std::uint32_t SimulatedDevice::DataBlocks() const {
    std::lock_guard lock(m_core->mutex);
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
    return static_cast<std::size_t>(std::count_if(m_core->handles.begin(), m_core->handles.end(),
                                                  [](const Handle* h) { return h->Target(); }));
}

bool SimulatedDevice::InUpdateMode() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->mode == Mode::Update;
}
