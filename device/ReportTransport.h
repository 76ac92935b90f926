#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "device/Event.h"
#include "device/HidPlatform.h"
#include "device/LinkState.h"
#include "device/PollPause.h"

// Moves 65-byte reports between the tool and the open device with two worker threads:
// - the write-wait thread sends the report that WriteReport handed over and clears
//   g_bWritePending when the platform is done with it, whatever the outcome;
// - the read thread keeps one read outstanding while a device is open and publishes each
//   input report in g_InputReport, then its byte count in g_nBytesReceived.
//
// The transport owns the device handles. The dialog thread sets and closes them; the
// workers borrow them for one call at a time, so closing never pulls a handle from under a
// running read or write: CloseHandles waits until both workers have let go.
class ReportTransport final : public AnswerWait {
  public:
    explicit ReportTransport(LogFn log);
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

    // AnswerWait, dialog thread: returns when the write is seen complete and an answer has
    // arrived (g_bWritePending 0, g_nBytesReceived non-zero), or after `limit`.
    void WaitForAnswer(std::chrono::microseconds limit) override;
    bool WriteInFlight() const override;
    // True once a read or a write on the open device has found it gone; a device opened
    // afterwards starts with false. A command waiting for an answer from a device that is
    // gone ends its wait at once instead of looking for an answer that cannot come.
    bool DeviceGone() const;

    // Wakes the read thread (discovery does so after opening a device).
    void SignalRead() { m_readEvent.Set(); }

    // Dialog thread, with g_bWritePending already set to 1: copies the report into the
    // transport's own buffer and lets the write-wait thread send it. The caller's buffer may
    // be rebuilt at once; the copy stays untouched until g_bWritePending is 0 again.
    void StartWrite(const Report& report);

  private:
    void WriteWaitLoop();
    void ReadLoop();
    void PublishRead(const std::uint8_t* bytes, std::size_t count);
    void WriteFailed(const HidError& error);
    std::shared_ptr<HidDevice> Borrow(const std::shared_ptr<HidDevice>& handle, bool& busyFlag);
    void GiveBack(std::shared_ptr<HidDevice>& device, bool& busyFlag);

    LogFn m_log;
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

    Report m_writeBuffer{};  // owned by the pending write while g_bWritePending is 1

    std::thread m_writeThread;
    std::thread m_readThread;
};
