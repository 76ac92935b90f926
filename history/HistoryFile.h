// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "history/HistoryRecord.h"

// The history file: JSON Lines, appended to by every program of the tool on the machine. Paths
// are UTF-8.

// Appends `line` and a line end to the file at `path`, creating the file and its folders. Each
// line lands whole even when several processes append at once: the writers take turns under a
// lock of the file. A last line left without its end by a writer that died is ended first, so
// that it does not swallow this one. False with `error` set when the line could not be
// written.
bool AppendHistoryLine(const std::string& path, const std::string& line, std::string& error);

struct HistoryContents {
    bool opened = false;   // false: no such file, or it could not be read (`error` says why)
    bool missing = false;  // no such file yet: nothing was recorded there, which is no fault
    std::string error;     // "it is a folder", "permission denied", ...: for its reader
    // One record per attempt, from its latest line, in the order the attempts started.
    std::vector<HistoryRecord> records;
    // A line that is no record ("line 7: not JSON"), skipped.
    std::vector<std::string> warnings;
};

HistoryContents ReadHistory(const std::string& path);

// The same, from the file's text.
HistoryContents ParseHistory(const std::string& text);
