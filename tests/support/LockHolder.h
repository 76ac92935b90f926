// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Whether process `pid` takes the device lock of `path` within a minute, seen through the holder
// query (the one `list` uses to mark busy devices), looked at every 10 ms: a test knows another
// program holds the device rather than guessing from how long it has run. The lock folder is
// this process's, as TRAVENQUORIDEX_LOCK_DIR names it now.
bool WaitForLockHolder(const std::string& path, std::uint32_t pid);

}  // namespace testing_support
