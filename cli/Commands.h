#pragma once

#include <span>
#include <string_view>

#include "cli/Options.h"
#include "cli/Reporter.h"

// One row for each command: the parser checks its operands, the help text shows its
// synopsis and help, main runs it. Each run returns the program's exit status.
struct CliCommand {
    const char* name;
    std::size_t operands;
    const char* synopsis;
    const char* help;  // later lines after '\n'
    int (*run)(const CliOptions& options, Reporter& reporter);
};

std::span<const CliCommand> CliCommands();
const CliCommand* FindCliCommand(std::string_view name);
