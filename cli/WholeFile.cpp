// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WholeFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "engine/FileOpen.h"

namespace {

std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Windows refuses to open a folder as a file at all ("permission denied"), while Linux opens
// it and fails only at the first read: the kind of the path is asked first, so that both say
// the same.
std::string WhyNotOpened(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(Utf8Path(path), error);
    if (status.type() == std::filesystem::file_type::not_found) return "there is no such file";
    if (status.type() == std::filesystem::file_type::directory) return "it is a folder";
    errno = 0;
    const std::unique_ptr<std::FILE, CloseFile> file(OpenFileForReading(path));
    if (file) return "it cannot be read";
    std::string text = std::generic_category().message(errno != 0 ? errno : EIO);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::string& why) {
    // A C stream, not an ifstream: libstdc++'s throws from the first read of a folder.
    const std::unique_ptr<std::FILE, CloseFile> file(OpenFileForReading(path));
    if (!file || IsDirectoryStream(file.get())) {
        why = WhyNotOpened(path);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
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
    out.close();
    return !out.fail();
}
