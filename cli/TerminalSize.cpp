// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalSize.h"

#include <cstdlib>

namespace {

// A positive number from the environment, or `fallback`.
std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // The whole text must be a positive number: "120" gives 120, while "", "80x", "0" and "-5"
    // give the fallback.
    return end != text && *end == '\0' && n > 0 ? static_cast<std::size_t>(n) : fallback;
}

}  // namespace

TerminalSize TerminalSizeFromEnvironment() {
    TerminalSize size;
    // The default already in `size` is the fallback, so an unset COLUMNS leaves it unchanged.
    size.columns = FromEnvironment("COLUMNS", size.columns);
    size.rows = FromEnvironment("LINES", size.rows);
    return size;
}
