// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/Win32HidDevice.h"

#include <algorithm>

#include "device/win32/Win32Error.h"
#include "device/win32/Win32Text.h"

std::unique_ptr<Win32HidDevice> Win32HidDevice::Open(const std::string& path, HidAccess access,
                                                     HidError& error) {
    error = {};
    const DWORD rights = access == HidAccess::Read ? GENERIC_READ : GENERIC_WRITE;
    UniqueHandle handle(CreateFileW(Utf8ToWide(path).c_str(), rights,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        error = HidErrorFromWin32(GetLastError());
        return nullptr;
    }
    return std::make_unique<Win32HidDevice>(std::move(handle));
}

Win32HidDevice::Win32HidDevice(UniqueHandle handle)
    : m_handle(std::move(handle)),
      m_readEvent(MakeEvent(true)),
      m_writeEvent(MakeEvent(true)),
      m_cancelEvent(MakeEvent(false)) {
    m_readOverlapped.hEvent = m_readEvent.get();
    m_writeOverlapped.hEvent = m_writeEvent.get();
}

Win32HidDevice::~Win32HidDevice() {
    AbandonRead();
}

void Win32HidDevice::AbandonRead() {
    if (!m_readPending) return;
    // The buffer and the OVERLAPPED record belong to the system until the read is seen
    // complete, cancelled or not: only then may they go.
    CancelIoEx(m_handle.get(), &m_readOverlapped);
    DWORD count = 0;
    GetOverlappedResult(m_handle.get(), &m_readOverlapped, &count, TRUE);
    m_readPending = false;
}

void Win32HidDevice::CancelRead() {
    SetEvent(m_cancelEvent.get());
}

HidReadResult Win32HidDevice::Read(std::span<std::uint8_t> buffer,
                                   std::chrono::milliseconds timeout) {
    if (!m_readPending) {
        if (!ReadFile(m_handle.get(), m_inputReport.data(),
                      static_cast<DWORD>(m_inputReport.size()), nullptr, &m_readOverlapped)) {
            const DWORD code = GetLastError();
            if (code != ERROR_IO_PENDING) return {0, HidErrorFromWin32(code)};
        }
        // Done at once or under way: either way the event tells when the result is there.
        m_readPending = true;
    }
    // The cancel first: of two events that are both set, the wait names the first. A report
    // that is there already then stays with the outstanding read for the next call.
    const HANDLE waits[] = {m_cancelEvent.get(), m_readEvent.get()};
    const auto ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, ms);
    if (woke == WAIT_OBJECT_0 + 1) return CompleteRead(buffer);
    // Cancelled or timed out: the read stays outstanding for the next call.
    return {};
}

HidReadResult Win32HidDevice::CompleteRead(std::span<std::uint8_t> buffer) {
    DWORD count = 0;
    const BOOL ok = GetOverlappedResult(m_handle.get(), &m_readOverlapped, &count, FALSE);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    m_readPending = false;
    // Windows cancels the I/O a thread started when that thread ends: a read begun by a
    // reader that has gone comes back aborted, with nothing lost. The next Read starts anew.
    if (!ok && code == ERROR_OPERATION_ABORTED) return {};
    if (!ok) return {0, HidErrorFromWin32(code)};
    const std::size_t n = std::min<std::size_t>({count, buffer.size(), m_inputReport.size()});
    std::copy_n(m_inputReport.begin(), n, buffer.begin());
    return {n, {}};
}

HidError Win32HidDevice::Write(std::span<const std::uint8_t> report) {
    const auto size = static_cast<DWORD>(report.size());
    if (!WriteFile(m_handle.get(), report.data(), size, nullptr, &m_writeOverlapped)) {
        const DWORD code = GetLastError();
        // A failure that leaves no code counts as under way, as the original took it.
        if (code != ERROR_IO_PENDING && code != ERROR_SUCCESS) return HidErrorFromWin32(code);
        const DWORD limit = static_cast<DWORD>(kWriteLimit.count());
        if (WaitForSingleObject(m_writeEvent.get(), limit) != WAIT_OBJECT_0) {
            // A device that takes no report blocks the write: give up on it, and keep the
            // report's buffer until the system has let go of it.
            CancelIoEx(m_handle.get(), &m_writeOverlapped);
            DWORD ignored = 0;
            GetOverlappedResult(m_handle.get(), &m_writeOverlapped, &ignored, TRUE);
            return HidErrorFromWin32(ERROR_TIMEOUT);
        }
    }
    DWORD written = 0;
    if (!GetOverlappedResult(m_handle.get(), &m_writeOverlapped, &written, FALSE)) {
        return HidErrorFromWin32(GetLastError());
    }
    // A report goes whole or not at all; a part would be a different report to the device.
    if (written != size) return HidErrorFromWin32(ERROR_WRITE_FAULT);
    return {};
}
