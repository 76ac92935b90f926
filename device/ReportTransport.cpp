// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/ReportTransport.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "device/ThreadName.h"

namespace {

// How long one read waits before it looks again at whether the device is still wanted.
constexpr std::chrono::milliseconds kReadSlice{10};
// After a failed read (a device going away fails every read at once) the thread waits this
// long before trying again, instead of spinning.
constexpr std::chrono::milliseconds kReadRetryPause{10};
// The longest CloseHandles waits for a worker to leave a platform call.
constexpr std::chrono::seconds kReleaseWait{2};

}  // namespace

ReportTransport::ReportTransport(TransportEvents events) : m_events(std::move(events)) {}

ReportTransport::~ReportTransport() {
    Stop();
}

void ReportTransport::Start() {
    if (m_writeThread.joinable() || m_readThread.joinable()) return;
    // A transport stopped before starts afresh: its events were cancelled for good.
    m_readEvent.Rearm();
    m_writeEvent.Rearm();
    m_stop = false;
    try {
        m_writeThread = std::thread([this] { WriteWaitLoop(); });
    } catch (const std::system_error&) {
    }
    try {
        m_readThread = std::thread([this] { ReadLoop(); });
    } catch (const std::system_error&) {
    }
}

void ReportTransport::Stop() {
    m_stop = true;
    m_readEvent.Cancel();
    m_writeEvent.Cancel();
    if (m_writeThread.joinable()) m_writeThread.join();
    if (m_readThread.joinable()) m_readThread.join();
    std::lock_guard lock(m_mutex);
    m_readHandle.reset();
    m_writeHandle.reset();
}

void ReportTransport::SetHandles(std::unique_ptr<HidDevice> read,
                                 std::unique_ptr<HidDevice> write) {
    std::lock_guard lock(m_mutex);
    m_readHandle = std::move(read);
    m_writeHandle = std::move(write);
    ++m_readGeneration;
    m_gone = false;
}

void ReportTransport::CloseHandles() {
    std::shared_ptr<HidDevice> read;
    std::shared_ptr<HidDevice> write;
    {
        std::unique_lock lock(m_mutex);
        read = std::move(m_readHandle);
        write = std::move(m_writeHandle);
        ++m_readGeneration;
        m_gone = false;
        m_readEvent.Set();  // ends the outstanding read, as closing the handle would
        if (read) read->CancelRead();
        m_released.wait_for(lock, kReleaseWait, [this] { return !m_readerBusy && !m_writerBusy; });
    }
    // Whatever a worker still holds is closed when that worker lets go of it.
}

bool ReportTransport::HasReadHandle() const {
    std::lock_guard lock(m_mutex);
    return m_readHandle != nullptr;
}

bool ReportTransport::HasWriteHandle() const {
    std::lock_guard lock(m_mutex);
    return m_writeHandle != nullptr;
}

void ReportTransport::StartWrite(const Report& report) {
    m_OutputReport = report;
    m_writeEvent.Set();
}

std::shared_ptr<HidDevice> ReportTransport::Borrow(const std::shared_ptr<HidDevice>& handle,
                                                   bool& busyFlag) {
    std::lock_guard lock(m_mutex);
    busyFlag = handle != nullptr;
    return handle;
}

void ReportTransport::GiveBack(std::shared_ptr<HidDevice>& device, bool& busyFlag) {
    // Let go before saying so: when this was the last owner the handle is closed here, and a
    // CloseHandles waiting for the flag must find it closed once the flag is down.
    device.reset();
    {
        std::lock_guard lock(m_mutex);
        busyFlag = false;
    }
    m_released.notify_all();
}

void ReportTransport::WriteWaitLoop() {
    SetCurrentThreadName("tq-write-wait");
    while (!m_stop) {
        m_writeEvent.Wait();
        if (m_stop) break;
        // Reset before sending: a new request can only come after the pending flag is cleared
        // below, so no request is lost between the reset and the wait.
        m_writeEvent.Reset();
        std::shared_ptr<HidDevice> device = Borrow(m_writeHandle, m_writerBusy);
        HidError error;
        if (device) {
            error = device->Write(m_OutputReport);
        } else {
            // The handle was closed under the request: as the platform says of a closed node.
            error = HidError{HidError::Kind::Gone, ENODEV, "the device handle is closed", ""};
        }
        GiveBack(device, m_writerBusy);
        if (error && m_events.writeFailed) m_events.writeFailed(error);
        // Said before the write is seen complete, so that a waiting command that finds the
        // write done also finds the device gone.
        if (error.kind == HidError::Kind::Gone) m_gone = true;
        m_bWritePending = 0;
        if (m_nBytesReceived > 0 || m_gone) NotifyAnswerState();
    }
}

void ReportTransport::PublishRead(const std::uint8_t* bytes, std::size_t count) {
    // The bytes go in first: a non-zero count tells the dialog thread the report is complete.
    m_InputReport.Store(bytes, count);
    m_nBytesReceived.store(static_cast<std::uint32_t>(count));
    // The waiter wants both halves; whichever lands second wakes it. Both sides store, then
    // load the other's flag (sequentially consistent), so at least one of them sees both.
    if (m_bWritePending == 0) NotifyAnswerState();
}

void ReportTransport::NotifyAnswerState() {
    // Taking the lock orders this notification after a waiter's test of the state, so a
    // change between its test and its wait is never missed.
    { std::lock_guard lock(m_answerMutex); }
    m_answerCv.notify_all();
}

void ReportTransport::WaitForAnswer(std::chrono::microseconds limit) {
    std::unique_lock lock(m_answerMutex);
    m_answerCv.wait_for(
        lock, limit, [this] { return m_bWritePending == 0 && (m_nBytesReceived > 0 || m_gone); });
}

bool ReportTransport::DeviceGone() const {
    return m_gone;
}

bool ReportTransport::WriteInFlight() const {
    return m_bWritePending != 0;
}

void ReportTransport::ReadLoop() {
    SetCurrentThreadName("tq-read");
    Report buffer{};
    while (!m_stop) {
        m_readEvent.Reset();
        if (m_bDeviceFound != 1) {
            m_readEvent.Wait();
            continue;
        }
        const unsigned generation = m_readGeneration;
        std::shared_ptr<HidDevice> device = Borrow(m_readHandle, m_readerBusy);
        if (!device) {
            if (m_events.noReadHandle) m_events.noReadHandle();
            m_readEvent.Wait();
            continue;
        }
        // One outstanding read, in short slices so that a close or a stop is seen at once.
        HidReadResult result;
        while (!m_stop && generation == m_readGeneration && !m_readEvent.IsSet()) {
            result = device->Read(buffer, kReadSlice);
            if (result.count > 0 || result.error) break;
        }
        GiveBack(device, m_readerBusy);
        if (m_bDeviceFound != 1 || generation != m_readGeneration) continue;
        if (result.count > 0) {
            PublishRead(buffer.data(), result.count);
        } else if (result.error) {
            if (result.error.kind == HidError::Kind::Gone && !m_gone.exchange(true)) {
                NotifyAnswerState();
            }
            m_readEvent.WaitFor(kReadRetryPause);
        }
    }
}
