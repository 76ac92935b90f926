// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Options.h"
#include "cli/Reporter.h"

// `update FILE`: the file is read and verified first, then the whole update procedure runs on
// the device, followed through its restarts. Returns the exit status.
int RunUpdateCommand(const CliOptions& options, Reporter& reporter);
