// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The core speaks UTF-8; the Win32 calls take UTF-16. Conversions happen at those calls only.
// Invalid input is replaced, never rejected: a path or a message always comes out.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
