// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WholeFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/FileOpen.h"

namespace {

// Reads and writes whole files named by UTF-8 paths, with failure told by the return value.
// ReadWhole takes its reason for a file that does not open from WhyNotOpened.
std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string WhyNotOpened(const std::string& path) {
    const FileNotOpened why = WhyFileNotOpened(path);
    return why.kind == FileNotOpened::Kind::Missing ? "there is no such file" : why.reason;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::string& why) {
    // A C stream, not an ifstream: libstdc++'s throws from the first read of a folder.
    const std::unique_ptr<std::FILE, CloseFile> file(OpenFileForReading(path));
    if (!file || IsDirectoryStream(file.get())) {
        why = WhyNotOpened(path);
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        // A short count means end or error, which ferror tells apart below; a file of exactly
        // 65536 bytes takes a second read that gets 0.
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        why = "it cannot be read to its end";
        return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes what is still buffered, so fail() is asked afterwards to catch a late write
    // error.
    out.close();
    return !out.fail();
}
