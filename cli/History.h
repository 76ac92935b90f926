// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "cli/Options.h"
#include "cli/Reporter.h"
#include "history/HistoryBook.h"

// The history file the options name: none with --no-history, --history FILE's, else the
// platform's default.
std::string HistoryPath(const CliOptions& options);

// The history an update or a station appends to; a failure to write it is told through
// `warn`, once, and stops nothing.
HistoryBook OpenHistory(const CliOptions& options,
                        std::function<void(const std::string& text)> warn);

// A warning as the command line tells one, on stderr.
void WarnOnStderr(const std::string& text);

// `history`: the recorded attempts, newest last, as a table or JSON Lines.
int RunHistoryCommand(const CliOptions& options, Reporter& reporter);
