// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "cli/Options.h"
#include "cli/Reporter.h"

// One row for each command: the parser makes it a CLI11 subcommand with its operand, the help
// text shows it, main runs it. Each run returns the program's exit status.
struct CliCommand {
    const char* name;
    const char* operand;  // the name of the one operand it takes, into CliOptions::file; empty:
                          // it takes none
    const char* help;     // later lines after '\n'
    int (*run)(const CliOptions& options, Reporter& reporter);
};

std::span<const CliCommand> CliCommands();
const CliCommand* FindCliCommand(std::string_view name);
