// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "device/HidPlatform.h"

// Win32 error codes as the seam reports them. The code is kept as GetLastError gave it, so
// that the log shows what the original showed; the text is the system's own (FormatMessage).

// Not in mingw-w64's headers: the device behind a handle has gone away.
inline constexpr std::uint32_t kErrorNoSuchDevice = 433;

// The seam error for a GetLastError code: ERROR_INVALID_FUNCTION is a device that takes no
// output reports (Unsupported), the codes of a device or pipe that is gone are Gone, a denied
// or shared-out open is Access, everything else Other. Code 0 is a failure that left no code.
HidError HidErrorFromWin32(std::uint32_t code);

// The system's text for a code, in UTF-8, without the line break it ends with.
std::string Win32ErrorText(std::uint32_t code);
