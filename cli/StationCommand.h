// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Options.h"
#include "cli/Reporter.h"

// `station FILE`: the file on several devices at once (each --path, or --all), each through
// its own restart on a thread of its own with its own link; a line of progress each and a
// verdict each. Returns 0 when every device succeeded, otherwise the exit status of the
// first device in path order that did not; 130 when the user stopped the run.
int RunStationCommand(const CliOptions& options, Reporter& reporter);
