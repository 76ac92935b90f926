// SPDX-License-Identifier: GPL-3.0-or-later
// GetLastError codes as the seam reports them: the code kept for the log, the system's text,
// and the kind the transport and the command line act on.

#include <gtest/gtest.h>
#include <windows.h>

#include "device/win32/Win32Error.h"

namespace {

struct ErrorCase {
    const char* name;
    DWORD code;
    HidError::Kind kind;
};

class Win32ErrorKind : public testing::TestWithParam<ErrorCase> {};

TEST_P(Win32ErrorKind, KeepsTheCodeAndTheSystemsText) {
    const HidError error = HidErrorFromWin32(GetParam().code);
    EXPECT_EQ(error.kind, GetParam().kind);
    EXPECT_EQ(error.code, static_cast<int>(GetParam().code));
    EXPECT_FALSE(error.text.empty());
    EXPECT_NE(error.text.back(), '\n');
    EXPECT_TRUE(static_cast<bool>(error)) << "every code from a failed call is a failure";
}

// Only code 1 makes the transport add the line about WriteFile not being supported.
INSTANTIATE_TEST_SUITE_P(
    Codes, Win32ErrorKind,
    testing::Values(
        ErrorCase{"InvalidFunction", ERROR_INVALID_FUNCTION, HidError::Kind::Unsupported},
        ErrorCase{"NotSupported", ERROR_NOT_SUPPORTED, HidError::Kind::Other},
        ErrorCase{"FileNotFound", ERROR_FILE_NOT_FOUND, HidError::Kind::Gone},
        ErrorCase{"PathNotFound", ERROR_PATH_NOT_FOUND, HidError::Kind::Gone},
        ErrorCase{"NoSuchDevice", kErrorNoSuchDevice, HidError::Kind::Gone},
        ErrorCase{"DeviceNotConnected", ERROR_DEVICE_NOT_CONNECTED, HidError::Kind::Gone},
        ErrorCase{"BrokenPipe", ERROR_BROKEN_PIPE, HidError::Kind::Gone},
        ErrorCase{"PipeClosing", ERROR_NO_DATA, HidError::Kind::Gone},
        ErrorCase{"AccessDenied", ERROR_ACCESS_DENIED, HidError::Kind::Access},
        ErrorCase{"SharingViolation", ERROR_SHARING_VIOLATION, HidError::Kind::Access},
        ErrorCase{"InvalidParameter", ERROR_INVALID_PARAMETER, HidError::Kind::Other},
        ErrorCase{"Timeout", ERROR_TIMEOUT, HidError::Kind::Other},
        ErrorCase{"NoCodeLeft", ERROR_SUCCESS, HidError::Kind::Other}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
