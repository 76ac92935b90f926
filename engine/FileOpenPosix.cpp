// SPDX-License-Identifier: GPL-3.0-or-later
// Files on POSIX systems: paths are bytes, UTF-8 by convention, and go to the C library as
// they are.

#include <sys/stat.h>

#include "engine/FileOpen.h"

std::FILE* OpenFileForReading(const std::string& utf8Path) {
    return std::fopen(utf8Path.c_str(), "rb");
}

bool IsDirectoryStream(std::FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) return true;
    return S_ISDIR(st.st_mode);
}
