// SPDX-License-Identifier: GPL-3.0-or-later
// Every test process takes its device locks, and keeps its update history, in a folder of its
// own.
//
// The suites run many processes at once (CTest runs each case as one), and their simulated and
// emulated devices share paths ("usb-sim-1-1:1.0" above all). With the system's lock folder
// they would refuse each other's updates. This file is compiled into every program that links
// the shared rig, so each one points TRAVENQUORIDEX_LOCK_DIR at a fresh folder before main()
// runs; the programs it starts inherit the variable and so share its locks, as two programs
// on one machine do. The state folder that holds the history by default moves there too, so
// no test appends to the history of the user who runs the suites. The folder goes when the
// process ends.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "device/DeviceLock.h"
#include "tests/support/Program.h"

namespace {

class PrivateLockFolder {
  public:
    PrivateLockFolder() {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::filesystem::path candidate =
                temporary /
                ("tq-locks-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) m_path = candidate;
        }
        if (!m_path.empty()) {
            testing_support::SetInheritedVariable(kLockDirVariable, m_path.string());
            const std::string state = (m_path / "state").string();
            testing_support::SetInheritedVariable("XDG_STATE_HOME", state);
            testing_support::SetInheritedVariable("LOCALAPPDATA", state);
        }
    }
    ~PrivateLockFolder() {
        std::error_code error;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
    }
    PrivateLockFolder(const PrivateLockFolder&) = delete;
    PrivateLockFolder& operator=(const PrivateLockFolder&) = delete;

  private:
    std::filesystem::path m_path;
};

const PrivateLockFolder kPrivateLockFolder;

}  // namespace
