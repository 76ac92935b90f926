// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The application's name as the original's framework gave it: the program file's name
// without folder and extension. Message boxes are captioned with it.
std::wstring ApplicationName();
