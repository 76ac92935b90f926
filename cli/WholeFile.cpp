// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WholeFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}
