// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running the update procedure to its end, restarts and all: the one way the suites, the
// fuzzer, the soak and the benchmark run an update.

#include <chrono>
#include <ostream>

#include "device/Dispatcher.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateOutcome.h"

// Test output names outcomes instead of printing their numbers.
inline void PrintTo(UpdateOutcome outcome, std::ostream* os) {
    *os << UpdateOutcomeName(outcome);
}

namespace testing_support {

// Long enough for any restart of the simulated device to come back and for the largest image
// to go over on the simulation's clock, even in a sanitizer build.
inline constexpr std::chrono::milliseconds kRestartWait{20000};

// Whether a run has ended for good: it has an outcome, and that outcome is not the wait for
// the device to come back from its restart.
bool EndedForGood(UpdateOutcome outcome);

// Runs the dialog thread's loop until the update procedure has ended for good or `wait` has
// passed. The procedure itself keeps the dialog thread until it ends; a device that restarts
// comes back as an arrival through the loop, and discovery resumes the procedure there, nested
// in the loop. Returns the last run's outcome: RestartPending when the device has not come
// back (or not for good) within `wait`. Call it on the dialog thread, after the procedure has
// been started (the "Update" button, or RunUpdate).
UpdateOutcome FollowRestarts(const CMyUsbHidTestAppDlg& dialog, Dispatcher& dispatcher,
                             std::chrono::milliseconds wait = kRestartWait);

// RunUpdate (what the "Update" button does), then FollowRestarts.
UpdateOutcome RunUpdateToEnd(CMyUsbHidTestAppDlg& dialog, Dispatcher& dispatcher,
                             std::chrono::milliseconds wait = kRestartWait);

}  // namespace testing_support
