// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A lock per device, honoured by every program of the tool, across processes. A HID node
// has no exclusive open: a second program on the same device would see every answer and
// slip its own reports into a running update. The lock is keyed by the device's interface
// path (on Linux the USB port path, which stays the same across the device's restart), so it
// can be held from the first report of an update to its end, restart included.
//
// Linux: a file per path in /run/lock (else the temporary folder), taken with flock(); the
// kernel drops it when the holder dies. Windows: a named mutex per path; a holder that dies
// leaves it abandoned, which the next taker counts as free. TRAVENQUORIDEX_LOCK_DIR names
// another folder (on Windows: another set of names), so that test runs keep to themselves.

// The environment variable that chooses the lock folder.
inline constexpr char kLockDirVariable[] = "TRAVENQUORIDEX_LOCK_DIR";

// A lock taken: released when the object goes (or its process dies). Windows ties a mutex to
// the thread that took it: release it on that thread (the dialog thread takes and releases).
class DeviceLock {
  public:
    struct Held;  // the platform's handles
    explicit DeviceLock(std::unique_ptr<Held> held);
    ~DeviceLock();
    DeviceLock(DeviceLock&&) noexcept;
    DeviceLock& operator=(DeviceLock&&) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    std::unique_ptr<Held> m_held;
};

// Another process holds the lock: its process id (0 when it could not be told).
struct DeviceLockBusy {
    std::uint32_t holderPid = 0;
};

// The lock facility itself failed (the folder cannot be written, ...): the system's words.
struct DeviceLockFailure {
    std::string reason;
};

using DeviceLockResult = std::variant<DeviceLock, DeviceLockBusy, DeviceLockFailure>;

// Takes the lock of `path` without waiting. A second call for the same path, in this process
// or another, is refused while the first lock lives.
DeviceLockResult TryLockDevice(const std::string& path);

// The process that holds the lock of `path`; nothing while nobody does. Takes no lock itself,
// so a look never stands in the way of a program that wants the device.
std::optional<std::uint32_t> DeviceLockHolder(const std::string& path);

// The name of the lock of `path`, without folder or platform prefix: "travenquoridex-" and
// the path with every byte outside [A-Za-z0-9._-] written as %XX, so no path can move it into
// another folder or namespace. ASCII letters are folded to lower case: the tool treats
// spellings that differ in case as one device. A path too long for a file name keeps its start
// and gains a hash of the whole.
std::string DeviceLockKey(std::string_view path);

// This process's id, as the lock records it.
std::uint32_t CurrentProcessId();
