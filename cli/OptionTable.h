// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/Options.h"

// The options of travenquoridex-cli, one row each. The parser (CLI11), the help text and a
// test that holds the manual page and the bash completion against it all read this table.

enum class OptionKind {
    Flag,      // bool: set when given
    Text,      // std::string: the value as given
    TextList,  // std::vector<std::string>: every value given, in order
    HexId,     // std::string: one to four hexadecimal digits, kept as four upper-case ones
    Number,    // int: a whole decimal number from `min` to `max`
    Scenario,  // std::optional<std::string>: set when given, to what follows "=" if anything
    Help,      // prints the help and ends
    Version,   // prints the version and ends
};

// Where an option's value goes in CliOptions.
using CliOptionField =
    std::variant<std::monostate, bool CliOptions::*, int CliOptions::*, std::string CliOptions::*,
                 std::optional<std::string> CliOptions::*, std::vector<std::string> CliOptions::*>;

struct CliOptionRow {
    const char* names;    // as CLI11 takes them: "-q,--quiet"
    const char* value;    // the value's name in the help; empty for an option without one
    const char* command;  // the one command it belongs to, after that command's name; empty:
                          // it belongs to every command and may stand before or after it
    OptionKind kind;
    CliOptionField field;
    int min = 0;  // a Number's range
    int max = 0;
    bool required = false;  // its command needs it
    // The help text, its later lines after '\n'; "{samples}" stands for the folder of the
    // sample scenarios. A Number's range and default follow it in the help.
    const char* help = "";
};

std::span<const CliOptionRow> CliOptionTable();
