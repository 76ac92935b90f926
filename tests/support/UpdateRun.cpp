// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/UpdateRun.h"

namespace testing_support {

namespace {

// How long one pass of the loop may wait for an event: short, so that the deadline is kept.
constexpr std::chrono::milliseconds kPass{5};

}  // namespace

bool EndedForGood(UpdateOutcome outcome) {
    return outcome != UpdateOutcome::None && outcome != UpdateOutcome::RestartPending;
}

UpdateOutcome FollowRestarts(const CMyUsbHidTestAppDlg& dialog, Dispatcher& dispatcher,
                             std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + wait;
    // A resumed run is never cut short: it runs to its end inside one pass, and the deadline
    // is looked at only between passes.
    while (!EndedForGood(dialog.LastOutcome()) && Clock::now() < giveUp) {
        dispatcher.ProcessEvents(kPass);
    }
    return dialog.LastOutcome();
}

UpdateOutcome RunUpdateToEnd(CMyUsbHidTestAppDlg& dialog, Dispatcher& dispatcher,
                             std::chrono::milliseconds wait) {
    dialog.RunUpdate();
    return FollowRestarts(dialog, dispatcher, wait);
}

}  // namespace testing_support
