// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-cli: the updater from a terminal. It drives the very same dialog class,
// update procedure, discovery and transport as the window, with a window that shows nothing.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "engine/UpdateOutcome.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    switch (parsed.action) {
        case ParsedCommandLine::Action::Print:
            std::fputs(parsed.text.c_str(), stdout);
            return kExitOk;
        case ParsedCommandLine::Action::Fail:
            // The cause alone: the whole help would push it off the screen.
            std::fprintf(stderr, "travenquoridex-cli: %s\nRun with --help for more information.\n",
                         parsed.text.c_str());
            return kExitUsage;
        case ParsedCommandLine::Action::Run:
            break;
    }
    Reporter reporter(parsed.options.json, parsed.options.quiet);
    return FindCliCommand(parsed.options.command)->run(parsed.options, reporter);
}
