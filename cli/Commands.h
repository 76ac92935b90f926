#pragma once

#include "cli/Options.h"
#include "cli/Reporter.h"

// Each returns the program's exit status.
int RunUpdateCommand(const CliOptions& options, Reporter& reporter);
int RunCheckCommand(const CliOptions& options, Reporter& reporter);
int RunListCommand(const CliOptions& options, Reporter& reporter);
int RunPackCommand(const CliOptions& options, Reporter& reporter);
