// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Times in the history: UTC, ISO 8601, to the millisecond: "2026-12-17T14:38:00.123Z". Strings
// of this one form sort as the times do.

std::string UtcStamp(std::chrono::system_clock::time_point time);

// A stamp of the form above; nothing for any other text.
std::optional<std::chrono::system_clock::time_point> ParseUtcStamp(std::string_view text);

// A user's "since": a date (2026-12-17) or a date and time (2026-12-17T08:30, with seconds, with a
// fraction of a second after them as the stamps above have, with a 'Z' or none; UTC either way), as
// the earliest stamp it admits; nothing when the text is neither.
std::optional<std::string> SinceStamp(std::string_view text);
