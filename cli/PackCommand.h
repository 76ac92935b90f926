// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Options.h"
#include "cli/Reporter.h"

// pack: firmware as a build leaves it (ELF, Intel HEX, S-record, a raw binary) turned into an
// update file, which is checked as `check` checks one before it replaces OUTPUT whole.
int RunPackCommand(const CliOptions& options, Reporter& reporter);
