// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/sim/SimScenario.h"

// Scenario files for the simulated device: plain text, one behaviour a line, '#' starts a
// comment. Numbers are decimal except IDs, which are hexadecimal. Records, attempts and
// blocks count from 1; "attempt 2-4" means attempts 2, 3 and 4. The behaviours are the rows
// of ScenarioKeywords(); the README's list and a test over every row read the same table.

struct ParsedScenario {
    SimScenario scenario;                  // the first device (the only one of most scenarios)
    std::vector<SimScenario> moreDevices;  // each "device PATH" line begins one of these
    bool virtualClock = false;
    bool operator==(const ParsedScenario&) const = default;
};

// Every behaviour a scenario line can name.
enum class Behaviour {
    UpdateMode,
    ResetAlways,
    Silent,
    Absent,
    Latency,
    Restart,
    RestartDelay,
    NeverBack,
    MaxRestarts,
    CompleteAfterRecord,
    Status,
    Silence,
    Short,
    Slow,
    UnplugAfterBlock,
    UnplugAfterCommand,
    VersionBytes,
    UpdateBytes,
    DataBytes,
    FailReadOpen,
    FailWriteOpen,
    WriteError,
    Other,
    Id,
    Path,
    UpperCaseNotifications,
    Clock,
    Device,
    Serial,
    Product,
    Plug,
    Unplug,
};

// One behaviour: its keyword, how a line with it is written, what it does and a line that
// uses it. Fixed arrays rather than pointers keep the table plain read-only data; what
// reading a line does is chosen by `behaviour`.
struct ScenarioKeyword {
    Behaviour behaviour;
    char keyword[32];
    char syntax[40];
    char help[128];
    char example[40];
};
std::span<const ScenarioKeyword> ScenarioKeywords();

// The scenario, or nullopt with `error` set to "line N: what is wrong".
std::optional<ParsedScenario> ParseScenario(std::string_view text, std::string& error);
