// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Permissions.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace testing_support {

namespace {

// The calling thread's capability sets, through the system call (no libcap).
bool ThreadCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

constexpr std::uint32_t kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
    __user_cap_data_struct caps[2]{};
    if (!ThreadCaps(caps) || (caps[0].effective & kOverrideBits) == 0) return;
    caps[0].effective &= ~kOverrideBits;
    m_dropped = SetThreadCaps(caps);
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
    if (!m_dropped) return;
    __user_cap_data_struct caps[2]{};
    if (!ThreadCaps(caps)) return;
    caps[0].effective |= kOverrideBits & caps[0].permitted;
    SetThreadCaps(caps);
}

bool GiveUpPermissionOverrideForGood() {
    // Gone from the bounding set, the power does not come back with the next program: exec
    // gives root's programs only what the set still holds.
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

}  // namespace testing_support
