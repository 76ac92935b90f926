// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testing_support {

TempDir::~TempDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

// Paths are UTF-8 strings in the tool; std::filesystem takes and gives them as such through
// u8string on every platform (a plain string is the ANSI code page on Windows).
std::filesystem::path FromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

const std::filesystem::path& TempDir::Path() {
    if (m_path.empty()) {
        // A name no other run has: creating it fails when it exists, and another is tried. One
        // generator per thread: rigs are made on several threads at once.
        thread_local std::mt19937_64 names{std::random_device{}()};
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const auto candidate = base / ("tq-test-" + std::to_string(names()));
            std::error_code error;
            if (!std::filesystem::create_directory(candidate, error)) continue;
            // The owner's alone, as mkdtemp makes it: Qt takes such a folder as its runtime
            // folder, and no other account reads what a suite writes there.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
            m_path = candidate;
        }
        if (m_path.empty()) {
            throw std::runtime_error("cannot make a temporary folder in " + ToUtf8(base));
        }
    }
    return m_path;
}

std::string TempDir::File(std::string_view name) {
    return ToUtf8(Path() / FromUtf8(name));
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) {
    const std::string path = File(name);
    WriteFile(path, bytes);
    return path;
}

std::string TempDir::Read(std::string_view name) {
    return ReadFile(File(name));
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(FromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Firmware(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace testing_support
