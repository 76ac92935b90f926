// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running as a user without a udev rule would: without the power to open files that their
// modes forbid. Root has that power (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); the suites run as
// root in CI, and a node of mode 0 stays closed to them only when they give it up. Linux.

namespace testing_support {

// Drops the calling thread's power to open files that their modes forbid, for this object's
// lifetime: the tool's dialog thread opens nodes as a user would. Nothing to drop for a user.
class WithoutPermissionOverride {
  public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

  private:
    bool m_dropped = false;
};

// Takes that power out of the calling thread's bounding set, for good: programs the thread
// starts from then on lack it, even run by root. Only for a thread of its own that ends soon
// after. False when it could not (a user, who has nothing to drop, may not either).
bool GiveUpPermissionOverrideForGood();

}  // namespace testing_support
