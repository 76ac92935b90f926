// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "device/HidPlatform.h"
#include "device/win32/Win32Handle.h"
#include "engine/CommandReport.h"

// One handle of a HID interface opened for overlapped I/O, as the seam's HidDevice.
//
// Reading keeps one ReadFile outstanding: a Read whose time runs out, or that a cancel ends,
// leaves it running, and the next Read goes on waiting for the same report, so a report that
// comes between two Reads is never lost. CancelRead sets an auto-reset event that the wait
// takes: it ends the waiting Read or the next one, once. Writing starts one WriteFile of the whole
// report and waits for it a bounded time. Destroying the object with a read outstanding cancels the
// read and waits for the system to let go of its buffer before the handle is closed.
class Win32HidDevice final : public HidDevice {
  public:
    // How long a write may take before it is cancelled and reported as failed.
    static constexpr std::chrono::milliseconds kWriteLimit{1000};

    // Opens `path` (UTF-8) for overlapped reading or writing; null with `error` set on failure.
    static std::unique_ptr<Win32HidDevice> Open(const std::string& path, HidAccess access,
                                                HidError& error);
    explicit Win32HidDevice(UniqueHandle handle);
    ~Win32HidDevice() override;
    Win32HidDevice(const Win32HidDevice&) = delete;
    Win32HidDevice& operator=(const Win32HidDevice&) = delete;

    HidError Write(std::span<const std::uint8_t> report) override;
    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    void CancelRead() override;

  private:
    HidReadResult CompleteRead(std::span<std::uint8_t> buffer);
    void AbandonRead();

    UniqueHandle m_handle;
    UniqueHandle m_readEvent;    // manual reset: the OVERLAPPED event of the read
    UniqueHandle m_writeEvent;   // manual reset: the OVERLAPPED event of the write
    UniqueHandle m_cancelEvent;  // auto reset: one CancelRead ends one wait
    OVERLAPPED m_readOverlapped{};
    OVERLAPPED m_writeOverlapped{};
    // The system writes into this while a read is outstanding; it lives as long as the handle.
    Report m_inputReport{};
    bool m_readPending = false;  // read thread only
};
