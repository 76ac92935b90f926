// SPDX-License-Identifier: GPL-3.0-or-later
// The version resource of the Windows programs, as Explorer's "Details" reads it from the .exe
// (GetFileVersionInfo, VerQueryValue): the version the build gives the project, and the terms
// under which the program may be copied.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "device/win32/Win32Text.h"

namespace {

std::filesystem::path ProgramPath(const char* relative) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // Where the build puts the programs, from where it puts this one.
    return (std::filesystem::path(self).parent_path() / relative).lexically_normal();
}

class VersionResource : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        const std::wstring path = ProgramPath(GetParam()).wstring();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource in " << GetParam() << ": " << GetLastError();
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }
    // A string of the Chinese (PRC) block, UTF-8; empty where there is none.
    std::string Text(const wchar_t* name) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(m_block.data(), query.c_str(), &value, &length) || length == 0) {
            return {};
        }
        return WideToUtf8(static_cast<const wchar_t*>(value));
    }
    std::vector<char> m_block;
};

TEST_P(VersionResource, NamesTheProjectsVersionAndTheLicence) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    char version[32];
    std::snprintf(version, sizeof version, "%u.%u.%u.%u",
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    EXPECT_EQ(std::string(version), build_config::kVersion) << "the file version";
    const std::string copyright = Text(L"LegalCopyright");
    EXPECT_NE(copyright.find(build_config::kCopyright), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("GPL-3.0-or-later"), std::string::npos) << copyright;
    EXPECT_NE(Text(L"Comments").find("GNU GPL version 3 or later"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionResource,
                         testing::Values(TQ_UPDATE_RELATIVE_PATH, TQ_DEMO_RELATIVE_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Tool" : "Demo");
                         });

}  // namespace
