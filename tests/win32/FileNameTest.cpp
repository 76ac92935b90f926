// SPDX-License-Identifier: GPL-3.0-or-later
// Update files are named by UTF-8 paths; on Windows the name must reach the file system as
// UTF-16, or a name outside the ANSI code page is never found.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "engine/UpdateImage.h"

namespace {

// A one-record image: length 4, data 01 02, checksum FFFD (01 + 02 + FFFD = 0 mod 65536).
constexpr char kOneRecord[] = "00 04 01 02 FD FF\r\n";

std::string Utf8(const std::filesystem::path& path) {
    // Copying through iterators works whether u8string() returns std::string, as in C++17, or
    // std::u8string, as in C++20.
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

class Utf8FileName : public testing::Test {
  protected:
    void SetUp() override {
        // The process ID keeps test processes that run at the same time out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() /
                (L"tq-names-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a file that cannot be deleted does not fail
        // the test.
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Creates the file through the wide API, so the name on disk does not depend on the code under
    // test. Any folder within the name must exist already, as _wfopen creates none.
    std::filesystem::path Write(const std::wstring& name) {
        const auto path = m_dir / name;
        // Binary mode keeps the record's "\r\n" as it is; text mode would write "\r\r\n".
        std::FILE* file = _wfopen(path.c_str(), L"wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            std::fputs(kOneRecord, file);
            std::fclose(file);
        }
        return path;
    }
    std::filesystem::path m_dir;
};

TEST_F(Utf8FileName, AChineseNameLoads) {
    const auto path = Write(L"UH1_\u56FA\u4EF6.led");  // UH1_固件.led
    auto image = std::make_unique<UpdateImage>();
    ASSERT_EQ(LoadUpdateImage(Utf8(path), Utf8(path.filename()), *image), LoadOutcome::Loaded);
    // All six bytes of the record count: two of length, two of data and two of checksum. The
    // length of 4 covers only the last four.
    EXPECT_EQ(image->size, 6u);
    EXPECT_TRUE(VerifyUpdateImage(*image));
}

TEST_F(Utf8FileName, AFolderWithAChineseNameHoldsTheFile) {
    std::filesystem::create_directories(m_dir / L"\u56FA\u4EF6");
    // Here only the folder's name is outside ASCII, so the full path needs the conversion although
    // the file name does not.
    const auto path = Write(L"\u56FA\u4EF6\\UH1_sample.led");
    auto image = std::make_unique<UpdateImage>();
    EXPECT_EQ(LoadUpdateImage(Utf8(path), "UH1_sample.led", *image), LoadOutcome::Loaded);
}

TEST_F(Utf8FileName, AMissingFileAndAFolderCannotBeOpened) {
    auto image = std::make_unique<UpdateImage>();
    EXPECT_EQ(LoadUpdateImage(Utf8(m_dir / L"UH1_\u7F3A.led"), "UH1_\u7F3A.led", *image),
              LoadOutcome::CannotOpen);
    // The folder exists under a name like an update file's, so finding the path is not enough: it
    // must also open as a file.
    std::filesystem::create_directories(m_dir / L"UH1_dir.led");
    EXPECT_EQ(LoadUpdateImage(Utf8(m_dir / L"UH1_dir.led"), "UH1_dir.led", *image),
              LoadOutcome::CannotOpen);
}

}  // namespace
