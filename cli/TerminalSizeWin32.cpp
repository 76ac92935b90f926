// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include "cli/TerminalSize.h"

TerminalSize QueryTerminalSize() {
    TerminalSize size = TerminalSizeFromEnvironment();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        // The visible window, not the buffer, which is often hundreds of lines deep.
        const long columns = static_cast<long>(info.srWindow.Right) - info.srWindow.Left + 1;
        const long rows = static_cast<long>(info.srWindow.Bottom) - info.srWindow.Top + 1;
        if (columns > 0) size.columns = static_cast<std::size_t>(columns);
        if (rows > 0) size.rows = static_cast<std::size_t>(rows);
    }
    return size;
}
