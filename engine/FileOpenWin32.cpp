// SPDX-License-Identifier: GPL-3.0-or-later
// Files on Windows: the narrow C library reads a name in the ANSI code page, so the UTF-8 path
// goes to _wfopen as UTF-16.

#include <sys/stat.h>
#include <windows.h>

#include "engine/FileOpen.h"

std::FILE* OpenFileForReading(const std::string& utf8Path) {
    if (utf8Path.empty()) return nullptr;
    const int size = static_cast<int>(utf8Path.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), size, nullptr, 0);
    if (length <= 0) return nullptr;  // not UTF-8: no file has that name
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(), size, wide.data(), length);
    return _wfopen(wide.c_str(), L"rb");
}

bool IsDirectoryStream(std::FILE* file) {
    struct _stat64 st {};
    if (_fstat64(_fileno(file), &st) != 0) return true;
    return (st.st_mode & _S_IFMT) == _S_IFDIR;
}
