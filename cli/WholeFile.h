// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// Whole files by UTF-8 paths, on every platform.
bool ReadWhole(const std::string& path, std::string& bytes);
bool WriteWhole(const std::string& path, const void* data, std::size_t size);
