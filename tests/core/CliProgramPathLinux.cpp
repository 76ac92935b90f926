// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/CliProgramPath.h"

// Hands back the path compiled in through the TQ_CLI_PATH macro.
std::string CliProgramPath() {
    return TQ_CLI_PATH;
}
