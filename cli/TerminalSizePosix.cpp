// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/TerminalSize.h"

TerminalSize QueryTerminalSize() {
    TerminalSize size = TerminalSizeFromEnvironment();
    winsize window{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0) {
        // A pseudo-terminal nobody sized says 0: the fallback stands then.
        if (window.ws_col > 0) size.columns = window.ws_col;
        if (window.ws_row > 0) size.rows = window.ws_row;
    }
    return size;
}
