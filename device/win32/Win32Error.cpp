// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/win32/Win32Error.h"

#include <windows.h>

#include "device/win32/Win32Text.h"

// Turns a Win32 code into the seam's error: the text comes from the system's messages, the kind
// from a fixed switch, and the number is kept beside them.
std::string Win32ErrorText(std::uint32_t code) {
    wchar_t buffer[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // FormatMessageW returns a length of 0 when it fails, which leaves the view empty; code 433
    // would then read "error 433".
    if (text.empty()) return "error " + std::to_string(code);
    return WideToUtf8(text);
}

HidError HidErrorFromWin32(std::uint32_t code) {
    HidError error;
    // A code above 0x7FFFFFFF turns negative here, while the text is still looked up with the
    // unsigned value.
    error.code = static_cast<int>(code);
    error.text = Win32ErrorText(code);
    switch (code) {
        case ERROR_INVALID_FUNCTION:
            error.kind = HidError::Kind::Unsupported;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_NO_DATA:  // a pipe whose far end is closing
        case kErrorNoSuchDevice:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
            error.kind = HidError::Kind::Gone;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            error.kind = HidError::Kind::Access;
            break;
        default:
            // The ERROR_TIMEOUT and ERROR_WRITE_FAULT that Win32HidDevice::Write passes in end up
            // here, as does code 0.
            error.kind = HidError::Kind::Other;
            break;
    }
    return error;
}
