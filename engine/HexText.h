// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the two text formats share: lines, byte pairs and the words their refusals use.
namespace hex_text {

// One line without its line end (LF, CR LF or a lone CR) and trailing blanks.
struct Line {
    std::string_view text;
    std::uint64_t number = 0;  // from 1
};

// Calls `each(line)` for every line until it returns false.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    std::uint64_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        ++number;
        if (!each(Line{line, number})) return;
        if (end < text.size()) end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        at = end;
    }
}

inline int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes of `digits` (an even count of hexadecimal digits), or the column (from 1, counted
// from the start of `digits`) of the first character that is not a digit.
inline bool DecodePairs(std::string_view digits, std::vector<std::uint8_t>& bytes,
                        std::size_t& badColumn) {
    bytes.clear();
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = DigitValue(digits[i]);
        const int low = DigitValue(digits[i + 1]);
        if (high < 0 || low < 0) {
            badColumn = i + (high < 0 ? 1 : 2);
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

inline std::string Hex(std::uint64_t value, int digits = 2) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

inline std::string LinePrefix(std::uint64_t line) {
    return "line " + std::to_string(line) + ": ";
}

}  // namespace hex_text
