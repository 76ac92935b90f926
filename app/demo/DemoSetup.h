// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/sim/SimScenario.h"

// What both demo programs (the Qt window on Linux, the Win32 dialog on Windows) take from
// their command line, and the simulated device they show the tool on:
//
//   --autorun FILE     choose FILE and press "Update" as soon as the window is up
//   --exit-when-done   close the window when the update has ended (for measurements)
//   --pause-at PERCENT with --autorun: the device answers the record sent while the bar shows
//                      PERCENT three seconds late, inside the tool's answer window, so the
//                      window can be looked at (or captured) there; "paused at N%" goes to
//                      standard output once the window shows it

// Where the transfer of an update file holds still: the record sent while the bar shows at
// least the asked percentage, counted from 1 as the device counts the records it judges, and
// how many of the image's bytes have been acknowledged by then.
struct DemoPause {
    std::uint32_t record = 0;
    std::uint32_t acknowledged = 0;
    int shown = 0;  // the percentage on the bar meanwhile
};

struct DemoSetup {
    std::string autorun;  // UTF-8; empty: none
    bool exitWhenDone = false;
    std::optional<DemoPause> pause;
    // The device: a few milliseconds of latency and a restart of a second and a half, so that
    // the restart, the resume and the progress can be watched; the pause's late answer.
    SimScenario scenario;
};

// Reads the arguments (without the program's name). Unknown arguments are ignored, as the
// window ignores them. Nothing, with `error` set, when --pause-at is malformed; `warning` is
// set when the pause finds no record to hold (the demo then runs without it).
std::optional<DemoSetup> ReadDemoArguments(const std::vector<std::string>& args, std::string& error,
                                           std::string& warning);

// The record the transfer of `file` sends while the bar shows `percent`; nothing when the file
// does not load or no record goes out at that percentage.
std::optional<DemoPause> FindDemoPause(const std::string& file, int percent);
