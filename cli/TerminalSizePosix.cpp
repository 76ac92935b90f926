// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/TerminalSize.h"

namespace {

// A positive number from the environment, as a shell exports COLUMNS and LINES.
std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n > 0 ? static_cast<std::size_t>(n) : fallback;
}

}  // namespace

TerminalSize QueryTerminalSize() {
    TerminalSize size;
    size.columns = FromEnvironment("COLUMNS", size.columns);
    size.rows = FromEnvironment("LINES", size.rows);
    winsize window{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0) {
        // A pseudo-terminal nobody sized says 0: the fallback stands then.
        if (window.ws_col > 0) size.columns = window.ws_col;
        if (window.ws_row > 0) size.rows = window.ws_row;
    }
    return size;
}
