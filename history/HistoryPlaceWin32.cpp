// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "history/HistoryPlace.h"

namespace {

// Answers from the Windows API where the history lives, who is writing it and whether a process
// still runs. The wide-character texts pass through Utf8 on their way out, and a failed query
// gives an empty text.
std::string Utf8(const std::wstring& text) {
    const std::u8string utf8 = std::filesystem::path(text).u8string();
    return {utf8.begin(), utf8.end()};
}

std::wstring Variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
    // The first call counts the terminating null, the second does not, so a good result is below
    // size. A larger one means the variable grew in between, and the value becomes empty.
    value.resize(got < size ? got : 0);
    return value;
}

}  // namespace

std::string DefaultHistoryPath() {
    const std::wstring local = Variable(L"LOCALAPPDATA");
    if (local.empty()) return {};
    return Utf8(local + L"\\travenquoridex\\history.jsonl");
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return Utf8(std::wstring(name, size));
}

std::string UserName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size) || size == 0) return Utf8(Variable(L"USERNAME"));
    // GetUserNameW counts the terminating null in size, unlike GetComputerNameW above, hence the
    // minus one.
    return Utf8(std::wstring(name, size - 1));
}

std::uint32_t ProcessId() {
    return GetCurrentProcessId();
}

bool ProcessAlive(std::uint32_t id) {
    struct Close {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    // OpenProcess reports failure as null, not INVALID_HANDLE_VALUE, so unique_ptr can hold its
    // result directly.
    const std::unique_ptr<void, Close> process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // A process of another user is there all the same.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code is asked as well.
    return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}
