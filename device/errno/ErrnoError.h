// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/HidPlatform.h"

// The backends that speak errno (hidapi's hidraw flavour, and the simulated device, whose
// scenarios name errno values) map it to a seam error here, keeping the code and the C
// library's text for the log.
HidError HidErrorFromErrno(int code);
