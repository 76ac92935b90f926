// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Points this process's device locks at another folder for a test's length. POSIX: the suites
// that need it run on Linux.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "device/DeviceLock.h"

namespace testing_support {

// The lock folder is `folder` while the object lives, then the process's own folder again.
class LockFolderFor {
  public:
    explicit LockFolderFor(const std::filesystem::path& folder)
        : m_before(getenv(kLockDirVariable) ? getenv(kLockDirVariable) : "") {
        setenv(kLockDirVariable, folder.c_str(), 1);
    }
    ~LockFolderFor() { setenv(kLockDirVariable, m_before.c_str(), 1); }
    LockFolderFor(const LockFolderFor&) = delete;
    LockFolderFor& operator=(const LockFolderFor&) = delete;

  private:
    std::string m_before;
};

}  // namespace testing_support
