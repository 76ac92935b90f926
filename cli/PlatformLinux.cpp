// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's event loop and real devices on Linux: a poll() loop, hidapi and udev; and
// where the program is, from /proc.

#include <system_error>

#include "cli/Platform.h"
#include "device/PollDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"

std::filesystem::path ProgramPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

const char* HostSystemName() {
    return "linux";
}

std::unique_ptr<Dispatcher> MakeDispatcher() {
    return std::make_unique<PollDispatcher>();
}

std::unique_ptr<HidPlatform> MakeHardwarePlatform(Dispatcher& dispatcher) {
    return std::make_unique<HidapiPlatform>(dispatcher);
}
