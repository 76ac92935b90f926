// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The loop the rig runs the dialog thread on: the command line's own on each system.
#ifdef _WIN32
#include "device/win32/Win32Dispatcher.h"
namespace testing_support {
using RigDispatcher = Win32Dispatcher;
}
#else
#include "device/PollDispatcher.h"
namespace testing_support {
using RigDispatcher = PollDispatcher;
}
#endif
