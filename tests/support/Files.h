// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files for the suites, the fuzzers, the soak and the benchmarks: a folder of their own that
// goes away with them, and deterministic firmware to fill update files with.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, the owner's alone, removed with
// everything in it when the object goes. It is made on first use, so that an owner that never
// writes a file (most runs of the fuzzer) costs no system call. Paths are UTF-8, as the dialog
// takes them.
class TempDir {
  public:
    TempDir() = default;
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path();
    // The full path of `name` in the folder; the file need not exist.
    std::string File(std::string_view name);
    // Writes `bytes` as the file `name` and returns its full path.
    std::string Write(std::string_view name, std::string_view bytes);
    // The file's bytes; empty when it cannot be read.
    std::string Read(std::string_view name);

  private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path`, replacing it; throws std::runtime_error when it cannot, which a
// test reports as its failure.
void WriteFile(const std::string& path, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Deterministic firmware bytes: the same `seed` gives the same bytes on every machine.
std::vector<std::uint8_t> Firmware(std::size_t size, std::uint32_t seed = 7);

// Bytes as a string, for comparing with files and program output.
std::string AsText(std::span<const std::uint8_t> bytes);

}  // namespace testing_support
