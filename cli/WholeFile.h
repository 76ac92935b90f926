// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// Whole files by UTF-8 paths, on every platform.

// False with `why` set ("there is no such file", "it is a folder", the system's reason) when
// the file cannot be read to its end. Never throws: a path the user typed is no programming
// error.
bool ReadWhole(const std::string& path, std::string& bytes, std::string& why);
bool WriteWhole(const std::string& path, const void* data, std::size_t size);

// Why the file at `path` cannot be opened for reading, in words for its user: the engine's
// (WhyFileNotOpened), with the command line's own for a file that is not there.
std::string WhyNotOpened(const std::string& path);
