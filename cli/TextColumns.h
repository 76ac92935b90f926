// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The columns UTF-8 text takes on a terminal: one per character, two for the wide ones of
// East Asian scripts, none for combining marks. Bytes that are no UTF-8 take one each, as a
// terminal shows them as a replacement character.
std::size_t DisplayColumns(std::string_view text);

// The longest start of `text` that takes at most `columns` columns, cut between characters.
std::string ClipToColumns(std::string_view text, std::size_t columns);
