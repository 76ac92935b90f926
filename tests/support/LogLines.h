// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the tool's log back: as lines without their time stamps, or whole with every stamp
// made the same, so that a run compares equal to what it should be at any time of day.

#include <string>
#include <string_view>
#include <vector>

#include "dialog/LogEntry.h"

namespace testing_support {

// The dialog's log entries as lines: the texts of the entries up to one that ends its line,
// joined, without time stamps. An unfinished last line is kept.
std::vector<std::string> LogLines(const std::vector<LogEntry>& entries);

// A program's printed log as lines ("\r\n" or "\n" apart), each without the time stamp that
// ends it ("text (12:34:56)" gives "text"). A last empty line is dropped.
std::vector<std::string> LogLines(std::string_view log);

// The log with every time stamp " (HH:MM:SS)" replaced by " (T)".
std::string MaskTimeStamps(std::string_view log);

// The lines after the last one that starts with `prefix`; all of them when none does.
std::vector<std::string> LinesAfterLast(const std::vector<std::string>& lines,
                                        std::string_view prefix);

int CountOf(const std::vector<std::string>& lines, std::string_view line);
bool Contains(const std::vector<std::string>& lines, std::string_view line);
bool StartsWith(std::string_view text, std::string_view prefix);
bool Has(std::string_view text, std::string_view part);

}  // namespace testing_support
