/*
 * Defines the link state that the dialog thread shares with its device threads, and puts it back
 * to its start values. Flags, counts and ids are separate atomics, while the input report is
 * copied in and out whole under its own lock.
 */
#include "device/LinkState.h"

#include <algorithm>
#include <cstring>

void InputReportBuffer::Store(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(m_mutex);
    std::memcpy(m_bytes.data(), bytes, std::min(count, m_bytes.size()));
}

Report InputReportBuffer::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void InputReportBuffer::Clear() {
    std::lock_guard lock(m_mutex);
    m_bytes.fill(0);
}

std::atomic<int> g_bDeviceFound{0};
std::atomic<int> g_bWritePending{0};
std::atomic<std::uint32_t> g_nBytesReceived{0};
InputReportBuffer g_InputReport;
Report g_OutputReport{};

std::atomic<std::uint32_t> g_nVendorId{0};
std::atomic<std::uint32_t> g_nProductId{0};
std::atomic<std::uint32_t> g_nVersionNumber{0};
std::atomic<std::uint8_t> g_bRestartPending{0};
std::string g_strDevicePath;

// Values are cleared one after another, not in one step. Two of them have no lock, so this belongs
// on the dialog thread.
void ResetLinkState() {
    g_bDeviceFound = 0;
    g_bWritePending = 0;
    g_nBytesReceived = 0;
    g_InputReport.Clear();
    g_OutputReport.fill(0);
    g_nVendorId = 0;
    g_nProductId = 0;
    g_nVersionNumber = 0;
    g_bRestartPending = 0;
    g_strDevicePath.clear();
}
