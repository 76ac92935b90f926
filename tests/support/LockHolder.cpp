// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LockHolder.h"

#include <chrono>
#include <thread>

#include "device/DeviceLock.h"

namespace testing_support {

// Polls against a steady clock, so a change of the system time cannot shorten or stretch the wait.
// Another process holding the lock counts as not yet.
bool WaitForLockHolder(const std::string& path, std::uint32_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (DeviceLockHolder(path) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace testing_support
