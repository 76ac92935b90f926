#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "engine/CommandReport.h"

// State that the dialog thread shares with the write-wait and read threads. Flags and counts
// are atomics; the input report, which the read thread fills while the dialog thread may be
// reading the previous one, sits behind a lock so that a reader always sees a whole copy.

// Holds the last input report; bytes beyond a short report's count keep their old values.
class InputReportBuffer {
  public:
    void Store(const std::uint8_t* bytes, std::size_t count);
    Report Snapshot() const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    Report m_bytes{};
};

extern std::atomic<int> g_bDeviceFound;              // 1 while a matched device is open
extern std::atomic<int> g_bWritePending;             // 1 while an output report is in flight
extern std::atomic<std::uint32_t> g_nBytesReceived;  // count of the last non-empty input report
extern InputReportBuffer g_InputReport;
extern Report g_OutputReport;  // dialog thread only

extern std::atomic<std::uint32_t> g_nVendorId;
extern std::atomic<std::uint32_t> g_nProductId;
extern std::atomic<std::uint32_t> g_nVersionNumber;
extern std::atomic<std::uint8_t> g_bRestartPending;
extern std::string g_strDevicePath;  // UTF-8; dialog thread only

// Brings every value above back to its process-start value. The dialog calls it when it is
// constructed, so that each dialog (and each test) starts from the same link state.
void ResetLinkState();

// Where log lines go: text, then a time stamp when withTime == 1, then CR LF when
// newLine == 1. Callable from any thread; texts are UTF-8.
using LogFn = std::function<void(const std::string& text, int withTime, int newLine)>;
