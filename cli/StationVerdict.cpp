// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationVerdict.h"

#include <algorithm>

int StationExitStatus(const std::vector<StationVerdict>& verdicts, bool cutShort) {
    // A script must be able to tell a run the user stopped from one that ran its course,
    // whatever failed before the stop: devices cut or never started say it was stopped too.
    const bool stopped =
        cutShort || std::any_of(verdicts.begin(), verdicts.end(),
                                [](const StationVerdict& v) { return v.exit == kExitInterrupted; });
    if (stopped) return kExitInterrupted;
    const StationVerdict* first = nullptr;
    for (const StationVerdict& v : verdicts) {
        if (v.exit != kExitOk && (first == nullptr || v.device < first->device)) first = &v;
    }
    return first == nullptr ? kExitOk : first->exit;
}
