// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/UpdateOutcome.h"

// The status of a station cut short by the user, as a shell gives a program that SIGINT
// ended.
inline constexpr int kExitInterrupted = 130;

// One line of a station's verdicts: an update of the run, or a device whose turn never came.
struct StationVerdict {
    std::string device;
    std::string serial;
    std::string outcome;
    int exit = kExitOk;
    double seconds = 0;  // how long the attempt ran, until its end or until it was cut
    std::uint32_t resent = 0;
};

// The station's exit status from its verdicts (in any order), `cutShort` when a second
// interrupt stopped it: 130 for a run the user stopped (cut short, or devices left
// not-started), else 0 when every update succeeded, else the status of the first device in
// path order that did not.
int StationExitStatus(const std::vector<StationVerdict>& verdicts, bool cutShort);
