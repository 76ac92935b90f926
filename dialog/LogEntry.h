// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

// One entry of the log as it was appended: the text, when it was written and whether it ends
// its line. Observers get entries, so nothing has to find a time stamp in a line again.
struct LogEntry {
    std::string text;                            // as the caller wrote it, UTF-8
    std::chrono::system_clock::time_point when;  // when it was appended
    std::string time;                            // the local time as HH:MM:SS, when stamped
    bool stamped = false;                        // withTime was 1: the box shows the time
    bool newLine = false;                        // newLine was 1: the line ends here

    // The entry as the log box shows it: text, " (HH:MM:SS)" when stamped, CR LF at a line's
    // end.
    std::string Shown() const {
        std::string shown = text;
        if (stamped) shown += " (" + time + ")";
        if (newLine) shown += "\r\n";
        return shown;
    }
};
