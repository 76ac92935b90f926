// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TextColumns.h"

#include <cstdint>
#include <utility>

namespace {

// One character of `text` from `at`: its code point and its length in bytes (1 for a byte
// that starts no valid sequence).
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else {
        return {lead, 1};
    }
    if (at + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (c & 0x3F);
    }
    return {code, length};
}

// The ranges terminals draw two columns wide (East Asian Wide and Fullwidth), coarsely.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

std::size_t Width(char32_t code) {
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return 0;  // controls draw nothing
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) ||
        (code >= 0xFE00 && code <= 0xFE0F)) {
        return 0;  // combining marks, zero-width spaces, variation selectors
    }
    for (const auto& [first, last] : kWide) {
        if (code >= first && code <= last) return 2;
    }
    return 1;
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = Decode(text, at);
        columns += Width(code);
        at += length;
    }
    return columns;
}

std::string ClipToColumns(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto [code, length] = Decode(text, at);
        const std::size_t width = Width(code);
        if (used + width > columns) break;
        used += width;
        at += length;
    }
    return std::string(text.substr(0, at));
}
