// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The visible size of a terminal, in character cells.
struct TerminalSize {
    std::size_t columns = 80;
    std::size_t rows = 24;
};

// The size of the terminal standard error writes to, asked anew at each call so that a
// resize is seen at the next drawing: the terminal's own word (the window size of the tty;
// the console's visible window on Windows), else COLUMNS and LINES, else 80 x 24.
TerminalSize QueryTerminalSize();

// COLUMNS and LINES, as a shell exports them, where they hold positive numbers; else 80 x 24.
// What QueryTerminalSize falls back on, the same on every system.
TerminalSize TerminalSizeFromEnvironment();
