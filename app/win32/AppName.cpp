// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/AppName.h"

#include <windows.h>

#include <vector>

// Cuts the running program's path down to its file name without the last extension.
std::wstring ApplicationName() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"travenquoridex-update";
        // A full buffer means a truncated path: 260 of 260 retries with 520.
        if (n < path.size()) break;
        path.resize(path.size() * 2);
    }
    std::wstring name(path.data());
    // Without a separator npos + 1 wraps to 0, keeping the whole string.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}
