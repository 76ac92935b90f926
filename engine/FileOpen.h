// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

// Files named by UTF-8 paths, on every platform. Windows' narrow fopen reads a name in the
// ANSI code page, so a name such as "UH1_固件.led" would not be found there: the path goes to
// _wfopen as UTF-16 instead.

// Opens the file for reading bytes; null when it cannot be opened.
std::FILE* OpenFileForReading(const std::string& utf8Path);

// True when the open stream is a directory (which some C libraries open for reading).
bool IsDirectoryStream(std::FILE* file);

// Why the file at `utf8Path` could not be opened for reading, asked after an open failed or
// opened a folder. Windows refuses to open a folder at all ("permission denied") while Linux
// opens it and fails only at the first read: the kind of the path is asked first, so that both
// systems say the same. The system's reason comes from a second open.
struct FileNotOpened {
    enum class Kind {
        Missing,  // no such file, or a folder on its way is missing
        Folder,   // the path names a folder
        Refused,  // the system refuses the open
        Opened,   // it opens now: what failed came after the open
    };
    Kind kind = Kind::Refused;
    // In words for the file's user: "it is a folder", "it cannot be read", else the system's
    // own ("no such file or directory", "permission denied"), begun in lower case.
    std::string reason;
};
FileNotOpened WhyFileNotOpened(const std::string& utf8Path);
