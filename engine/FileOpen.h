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
