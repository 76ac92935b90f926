// travenquoridex-cli.exe started as a program of its own, as a user starts it: UTF-8
// arguments (a file named in Chinese), its output, its exit status.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/win32/Win32Handle.h"
#include "device/win32/Win32Text.h"
#include "engine/UpdateOutcome.h"

namespace {

std::filesystem::path CliPath() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // Where the build puts the command line, from where it puts this program.
    return (std::filesystem::path(self).parent_path() / TQ_CLI_RELATIVE_PATH).lexically_normal();
}

struct CliRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // standard output and standard error together
};

CliRun RunProgram(const std::filesystem::path& program, const std::wstring& arguments) {
    CliRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readRaw = nullptr;
    HANDLE writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) return run;
    UniqueHandle readEnd(readRaw);
    UniqueHandle writeEnd(writeRaw);
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        run.out =
            "cannot start " + WideToUtf8(program.wstring()) + ": " + std::to_string(GetLastError());
        return run;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    writeEnd.reset();  // the child holds the only write end now: its end is our end of file
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        run.out.append(buffer, n);
    }
    WaitForSingleObject(processHandle.get(), INFINITE);
    GetExitCodeProcess(processHandle.get(), &run.exitCode);
    return run;
}

CliRun RunCli(const std::wstring& arguments) {
    return RunProgram(CliPath(), arguments);
}

class CliProgram : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                (L"tq-cli-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::filesystem::path m_dir;
};

TEST_F(CliProgram, UpdatesAFileNamedInChineseOnTheSimulatedDevice) {
    // Two records: length 4, data 01 02, checksum FFFD; length 5, data 10 20 30, checksum FFA0.
    const auto file = m_dir / L"UH1_\u56FA\u4EF6.led";  // UH1_固件.led
    std::FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    std::fputs("00 04 01 02 FD FF\r\n00 05 10 20 30 A0 FF\r\n", out);
    std::fclose(out);

    const CliRun run = RunCli(L"update \"" + file.wstring() + L"\" --simulate");
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitOk)) << run.out;
    EXPECT_NE(run.out.find("The Target updates successfully!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(WideToUtf8(file.filename().wstring())), std::string::npos)
        << "the log names the file as it is called: " << run.out;
}

TEST_F(CliProgram, AMissingFileEndsWithTheBadFileStatus) {
    const auto file = m_dir / L"UH1_\u7F3A.led";
    const CliRun run = RunCli(L"update \"" + file.wstring() + L"\" --simulate");
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitBadFile)) << run.out;
    EXPECT_NE(run.out.find("Select the Update file First!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(": cannot be opened: there is no such file"), std::string::npos)
        << "the reason, from the file's own examination: " << run.out;
}

// The Windows zip puts the sample scenarios beside the program: --help names them there.
TEST_F(CliProgram, HelpNamesTheSamplesBesideTheProgram) {
    const auto program = m_dir / L"travenquoridex-cli.exe";
    std::filesystem::copy_file(CliPath(), program);
    const auto samples = m_dir / L"samples" / L"scenarios";
    std::filesystem::create_directories(samples);
    const CliRun run = RunProgram(program, L"--help");
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kExitOk)) << run.out;
    const std::string named =
        "samples: " + WideToUtf8((samples / L"").lexically_normal().wstring());
    // The console's text mode ends the line with "\r\n".
    EXPECT_NE(run.out.find(named + "\r\n"), std::string::npos) << named << " in:\n" << run.out;
}

}  // namespace
