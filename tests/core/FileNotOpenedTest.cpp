// SPDX-License-Identifier: GPL-3.0-or-later
// Why a file could not be opened, as every part of the tool words it: a folder is a folder on
// both systems (Windows refuses to open one, Linux opens it and fails at the first read), and a
// missing file is told apart from one the system refuses. Built into the Linux core suite and
// the one run under Wine.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/FileOpen.h"
#include "tests/support/Files.h"

namespace {

struct NotOpenedCase {
    const char* name;
    const char* made;  // "file", "folder" or nothing at all
    const char* path;  // in the test's folder
    FileNotOpened::Kind kind;
    const char* reason;
};

void PrintTo(const NotOpenedCase& c, std::ostream* os) {
    *os << c.name;
}

class WhyNotOpened : public testing::TestWithParam<NotOpenedCase> {};

TEST_P(WhyNotOpened, KindAndReason) {
    const NotOpenedCase& c = GetParam();
    testing_support::TempDir dir;
    if (std::string(c.made) == "file") dir.Write("UH1_made.led", "00 04 01 02 FD FF\n");
    if (std::string(c.made) == "folder")
        std::filesystem::create_directory(dir.Path() / "UH1_made.led");
    const FileNotOpened why = WhyFileNotOpened(dir.File(c.path));
    EXPECT_EQ(why.kind, c.kind);
    EXPECT_EQ(why.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WhyNotOpened,
    testing::Values(
        NotOpenedCase{"NoSuchFile", "", "UH1_none.led", FileNotOpened::Kind::Missing,
                      "no such file or directory"},
        NotOpenedCase{"NoSuchFolderOnTheWay", "", "none/UH1_none.led", FileNotOpened::Kind::Missing,
                      "no such file or directory"},
        NotOpenedCase{"AFolder", "folder", "UH1_made.led", FileNotOpened::Kind::Folder,
                      "it is a folder"},
        // What failed came after the open (a read, say): the open itself is not to blame.
        NotOpenedCase{"AFileThatOpens", "file", "UH1_made.led", FileNotOpened::Kind::Opened,
                      "it cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
