// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <string_view>
#include <thread>

#include "device/win32/Win32Handle.h"
#include "device/win32/Win32Text.h"
#include "tests/support/Program.h"

namespace testing_support {

namespace {

// One argument as the C runtime splits a command line back into arguments: in quotes, a
// quote escaped, backslashes doubled where a quote follows them.
std::wstring Quoted(std::wstring_view arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring CommandLineOf(const std::vector<std::string>& args) {
    std::wstring line;
    for (const std::string& a : args) line += (line.empty() ? L"" : L" ") + Quoted(Utf8ToWide(a));
    return line;
}

// The caller's environment with `extra` on top, as the block CreateProcessW takes: entries
// ended by a null character, the block by one more. Empty when nothing is added: the program
// then gets the caller's own.
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
    if (extra.empty()) return {};
    const auto nameOf = [](std::wstring_view entry) {
        // A leading '=' belongs to the name (the per-drive folders, "=C:=C:\\").
        return entry.substr(0, entry.find(L'=', 1));
    };
    std::vector<std::wstring> added;
    for (const std::string& e : extra) added.push_back(Utf8ToWide(e));
    std::wstring block;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* e = own; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
        const std::wstring_view entry = e;
        const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::wstring& a) {
            return _wcsicmp(std::wstring(nameOf(a)).c_str(), std::wstring(nameOf(entry)).c_str()) ==
                   0;
        });
        if (!replaced) block.append(entry).push_back(L'\0');
    }
    if (own != nullptr) FreeEnvironmentStringsW(own);
    for (const std::wstring& a : added) block.append(a).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// A pipe whose read end stays with this program and whose write end the program inherits.
bool MakePipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readRaw = nullptr;
    HANDLE writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) return false;
    readEnd.reset(readRaw);
    writeEnd.reset(writeRaw);
    return SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// Reads the pipe until every write end has closed.
void ReadAll(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
}

}  // namespace

struct StartedProgram::Running {
    UniqueHandle outRead, errRead;
    UniqueHandle process;
    UniqueHandle thread;
    DWORD pid = 0;
    std::atomic<bool> killed{false};
    std::chrono::steady_clock::time_point giveUp;
    ProgramRun run;
    std::thread outReader;
    std::thread errReader;
};

StartedProgram::StartedProgram(const std::vector<std::string>& args, const ProgramOptions& options)
    : m_running(std::make_unique<Running>()) {
    Running& r = *m_running;
    UniqueHandle outWrite, errWrite;
    if (args.empty() || !MakePipe(r.outRead, outWrite) || !MakePipe(r.errRead, errWrite)) return;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    std::wstring commandLine = CommandLineOf(args);
    std::wstring environment = EnvironmentBlock(options.environment);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(Utf8ToWide(args[0]).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                        &process)) {
        return;
    }
    r.run.started = true;
    r.process.reset(process.hProcess);
    r.thread.reset(process.hThread);
    r.pid = process.dwProcessId;
    r.giveUp = std::chrono::steady_clock::now() + options.timeout;
    // Only the program holds the write ends now: its end is the readers' end of file. Both
    // pipes are read at once: a program that fills one while the other is not read would stall.
    outWrite.reset();
    errWrite.reset();
    r.outReader = std::thread([&r] { ReadAll(r.outRead.get(), r.run.out); });
    r.errReader = std::thread([&r] { ReadAll(r.errRead.get(), r.run.err); });
}

StartedProgram::~StartedProgram() {
    if (!m_waited && Started()) {
        Kill();
        Wait();
    }
}

bool StartedProgram::Started() const {
    return m_running->run.started;
}

std::uint32_t StartedProgram::Pid() const {
    return Started() ? m_running->pid : 0;
}

void StartedProgram::Kill() {
    if (!Started() || m_waited) return;
    m_running->killed = true;
    TerminateProcess(m_running->process.get(), 1);
}

ProgramRun StartedProgram::Wait() {
    Running& r = *m_running;
    if (m_waited || !Started()) return r.run;
    m_waited = true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        r.giveUp - std::chrono::steady_clock::now());
    const auto limit = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
    const bool ended = WaitForSingleObject(r.process.get(), limit) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(r.process.get(), 1);
        WaitForSingleObject(r.process.get(), INFINITE);
    }
    r.run.finished = ended && !r.killed;
    r.outReader.join();
    r.errReader.join();
    DWORD exitCode = 0;
    if (r.run.finished && GetExitCodeProcess(r.process.get(), &exitCode)) {
        r.run.exitCode = static_cast<int>(exitCode);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(r.process.get(), &memory, sizeof memory)) {
        r.run.peakMemoryKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(r.process.get(), &created, &exited, &kernel, &user)) {
        // Both in units of 100 ns.
        const auto ticks = [](const FILETIME& t) {
            return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        r.run.cpuSeconds = static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
    }
    return r.run;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const ProgramOptions& options) {
    return StartedProgram(args, options).Wait();
}

void SetInheritedVariable(const std::string& name, const std::string& value) {
    // _wputenv_s changes the C runtime's copy and the process's own, which CreateProcessW
    // hands to the programs started later.
    _wputenv_s(Utf8ToWide(name).c_str(), Utf8ToWide(value).c_str());
}

}  // namespace testing_support
