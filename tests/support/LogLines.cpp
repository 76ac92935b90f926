// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LogLines.h"

#include <algorithm>

namespace testing_support {

namespace {

// Turns logs into lines or masked text that tests can compare, with StampAt as the one judge of
// what a time stamp is. It goes by shape alone, so " (99:99:99)" counts too. Splitting a printed
// log strips a stamp only at the end of a line, while masking replaces it anywhere. The size is
// 11, the leading blank included and the literal's terminating zero taken off.
constexpr std::size_t kStampSize = sizeof " (12:34:56)" - 1;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a time stamp " (HH:MM:SS)" starts at `at`.
bool StampAt(std::string_view text, std::size_t at) {
    // Must come first: the fixed indexes below rely on all 11 characters being there.
    if (at + kStampSize > text.size()) return false;
    const std::string_view s = text.substr(at, kStampSize);
    return s[0] == ' ' && s[1] == '(' && Digit(s[2]) && Digit(s[3]) && s[4] == ':' && Digit(s[5]) &&
           Digit(s[6]) && s[7] == ':' && Digit(s[8]) && Digit(s[9]) && s[10] == ')';
}

}  // namespace

std::vector<std::string> LogLines(const std::vector<LogEntry>& entries) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (const LogEntry& entry : entries) {
        line += entry.text;
        open = true;
        if (entry.newLine) {
            lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is emptied before the next entry
            // is appended.
            line.clear();
            open = false;
        }
    }
    // The flag decides, not the text, so an unfinished entry with empty text still gives a line.
    if (open) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> LogLines(std::string_view log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = log.size();
        std::string_view line = log.substr(start, end - start);
        // The '\r' goes before the stamp test, which looks at the very end: "ok (12:34:56)\r"
        // would otherwise keep its stamp.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= kStampSize && StampAt(line, line.size() - kStampSize)) {
            line.remove_suffix(kStampSize);
        }
        lines.emplace_back(line);
        // For "a\n" start becomes 2, the size, and the loop ends without an empty line; "a\n\nb"
        // keeps the empty one in the middle.
        start = last ? log.size() : end + 1;
    }
    return lines;
}

std::string MaskTimeStamps(std::string_view log) {
    std::string masked;
    masked.reserve(log.size());
    for (std::size_t at = 0; at < log.size();) {
        if (StampAt(log, at)) {
            masked += " (T)";
            at += kStampSize;
        } else {
            masked += log[at++];
        }
    }
    return masked;
}

std::vector<std::string> LinesAfterLast(const std::vector<std::string>& lines,
                                        std::string_view prefix) {
    auto start = lines.begin();
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        // One past the match, so a match on the last line gives an empty result.
        if (StartsWith(*it, prefix)) start = it + 1;
    }
    return {start, lines.end()};
}

int CountOf(const std::vector<std::string>& lines, std::string_view line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool Contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace testing_support
