// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Every text the tool writes to its log or shows in a message box, in one table: a line is
// named where it is written and worded here, so that no wording exists twice and a test can
// walk them all. Texts are UTF-8; the Chinese ones are the device family's own wording.
enum class LogLine {
    // Discovery and hot-plug
    DeviceConnected,
    DeviceDisconnected,
    DeviceFound,
    // The update procedure
    SelectFileFirst,
    SelectFixFile,
    FileTooLarge,
    FileError,
    NoFitDevice,
    NoResponse,        // to the version query
    NoUpdateResponse,  // to the update request
    WaitForRestart,
    UpdateDeviceOpen,
    UpdateDeviceOpenFailed,
    Downloading,
    ErrorInUpdating,
    UpdateSuccessfully,
    DeviceRestarting,
    DeviceDoesNotRespond,
    TargetUpdated,
    // Statuses of a rejected record
    CrcError,
    FileDamaged,
    VerifyError,
    EraseError,
    // The buttons
    OpenUpdateFile,  // followed by the file's path
    // The link
    WriteFailed,  // followed by the platform's error code
    WriteUnsupported,
    NoReadHandle,
    NoWriteHandle,
    WriteBusy,
    // The device lock
    DeviceBusy,         // after the device's path, followed by the holder's process id
    DeviceBusyUnknown,  // after the device's path, when the holder cannot be told
    LockFailed,         // followed by the system's reason
    // Message boxes about the identity fields
    BadVendorId,
    BadProductId,
    BadVersionNumber,
};

struct LogTextRow {
    LogLine id;
    // A fixed array rather than a pointer: the table is then plain read-only data.
    char text[64];
};

// The whole table, in the order of the enum.
std::span<const LogTextRow> LogTextTable();

// The words of `id`.
const char* TextOf(LogLine id);

// The line for a status with which the device rejects a record; nothing for the statuses
// that are counted without a line (the procedure handles 26 and 119 itself).
std::optional<LogLine> StatusLine(std::uint8_t status);
