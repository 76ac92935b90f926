#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/sim/SimScenario.h"

// Scenario files for the simulated device: plain text, one behaviour a line, '#' starts a
// comment. Numbers are decimal except IDs, which are hexadecimal. Records, attempts and
// blocks count from 1; "attempt 2-4" means attempts 2, 3 and 4. The behaviours are the rows
// of ScenarioKeywords(); the README's list and a test over every row read the same table.

struct ParsedScenario {
    SimScenario scenario;
    bool virtualClock = false;
    bool operator==(const ParsedScenario&) const = default;
};

class ScenarioLine;

// One behaviour: its keyword, how a line with it is written, what it does, a line that uses
// it, and what reading such a line does (empty when understood, else what is wrong).
struct ScenarioKeyword {
    const char* keyword;
    const char* syntax;
    const char* help;
    const char* example;
    std::string (*apply)(ScenarioLine& line);
};
std::span<const ScenarioKeyword> ScenarioKeywords();

// The scenario, or nullopt with `error` set to "line N: what is wrong".
std::optional<ParsedScenario> ParseScenario(std::string_view text, std::string& error);
