// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "device/Event.h"
#include "device/HidPlatform.h"
#include "device/InputReportBuffer.h"
#include "device/PollPause.h"

// What the workers have to tell, from their own threads. The transport reports; the dialog
// words it for the log. Either may be empty.
struct TransportEvents {
    std::function<void(const HidError& error)> writeFailed;  // write-wait thread
    std::function<void()> noReadHandle;  // read thread: the device is open, its read handle not
};

// One device's link: moves 65-byte reports between the tool and the open device with two
// worker threads, and owns the state they share with the dialog thread:
// - the write-wait thread sends the report that WriteReport handed over and clears the
//   write-pending flag when the platform is done with it, whatever the outcome;
// - the read thread keeps one read outstanding while a device is open and publishes each
//   input report, then its byte count.
// Each link has its own threads and state, so one process can drive several devices.
//
// The transport owns the device handles. The dialog thread sets and closes them; the
// workers borrow them for one call at a time, so closing never pulls a handle from under a
// running read or write: CloseHandles waits until both workers have let go.
class ReportTransport final : public AnswerWait {
  public:
    explicit ReportTransport(TransportEvents events);
    ~ReportTransport() override;  // stops and joins both threads

    ReportTransport(const ReportTransport&) = delete;
    ReportTransport& operator=(const ReportTransport&) = delete;

    // Starts the write-wait thread, then the read thread. A thread that cannot be created is
    // left out, as before: the link then times out instead of answering.
    // Start after Stop brings the workers up again with fresh events.
    void Start();
    // Stops and joins both workers and closes the handles. Dialog thread.
    void Stop();

    // Dialog thread. Either handle may be null (its open failed).
    void SetHandles(std::unique_ptr<HidDevice> read, std::unique_ptr<HidDevice> write);
    // Dialog thread. Releases both handles once no worker uses them; returns at the latest
    // after a bounded wait, leaving a stuck handle to be closed by its worker.
    void CloseHandles();
    bool HasReadHandle() const;
    bool HasWriteHandle() const;

    // --- The link state ------------------------------------------------------------------
    // 1 while a matched device is open; the read thread idles while it is 0. Dialog thread
    // sets it.
    int DeviceFound() const { return m_bDeviceFound; }
    void SetDeviceFound(int found) { m_bDeviceFound = found; }
    // 1 from the moment the dialog hands over a report until the write-wait thread is done
    // with it. The dialog sets it; the write-wait thread clears it.
    int WritePending() const { return m_bWritePending; }
    void SetWritePending(int pending) { m_bWritePending = pending; }
    // The byte count of the last input report that came with a non-zero count. The read
    // thread never sets it back to 0; a command does, before it writes.
    std::uint32_t BytesReceived() const { return m_nBytesReceived; }
    void ClearBytesReceived() { m_nBytesReceived = 0; }
    // A whole copy of the last input report.
    Report InputReport() const { return m_InputReport.Snapshot(); }

    // AnswerWait, dialog thread: returns when the write is seen complete and an answer has
    // arrived (write not pending, bytes received non-zero), or after `limit`.
    void WaitForAnswer(std::chrono::microseconds limit) override;
    bool WriteInFlight() const override;
    // True once a read or a write on the open device has found it gone; a device opened
    // afterwards starts with false. A command waiting for an answer from a device that is
    // gone ends its wait at once instead of looking for an answer that cannot come.
    bool DeviceGone() const;

    // Wakes the read thread (discovery does so after opening a device).
    void SignalRead() { m_readEvent.Set(); }

    // Dialog thread, with the write-pending flag already set to 1: copies the report into
    // the output report and lets the write-wait thread send it. The caller's buffer may be
    // rebuilt at once; the output report stays untouched until the flag is 0 again.
    void StartWrite(const Report& report);

  private:
    void WriteWaitLoop();
    void ReadLoop();
    void PublishRead(const std::uint8_t* bytes, std::size_t count);
    std::shared_ptr<HidDevice> Borrow(const std::shared_ptr<HidDevice>& handle, bool& busyFlag);
    void GiveBack(std::shared_ptr<HidDevice>& device, bool& busyFlag);

    TransportEvents m_events;
    std::atomic<bool> m_stop{false};
    Event m_readEvent;   // set by discovery, by a close and by Stop
    Event m_writeEvent;  // set when a report waits to be sent, and by Stop

    mutable std::mutex m_mutex;  // guards the handles and the busy flags below
    std::condition_variable m_released;
    std::shared_ptr<HidDevice> m_readHandle;
    std::shared_ptr<HidDevice> m_writeHandle;
    bool m_readerBusy = false;
    bool m_writerBusy = false;
    std::atomic<unsigned> m_readGeneration{0};  // changes whenever the handles change
    std::atomic<bool> m_gone{false};

    void NotifyAnswerState();
    std::mutex m_answerMutex;  // pairs with m_answerCv; the state itself is atomic
    std::condition_variable m_answerCv;

    std::atomic<int> m_bDeviceFound{0};
    std::atomic<int> m_bWritePending{0};
    std::atomic<std::uint32_t> m_nBytesReceived{0};
    InputReportBuffer m_InputReport;
    Report m_OutputReport{};  // owned by the pending write while m_bWritePending is 1

    std::thread m_writeThread;
    std::thread m_readThread;
};
