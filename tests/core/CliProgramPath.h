// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Where the build put travenquoridex-cli, UTF-8: each platform's suite knows its own way.
std::string CliProgramPath();
