// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hidapi/HidapiLibrary.h"

#include <hidapi/hidapi.h>

namespace {

// The count and the lock live as long as the process, as hidapi's own state does: the one
// piece of writable state of this library that no object owns, since what it guards is owned
// by no object either. Constant-initialised, so no thread ever sees it half made.
struct SharedState {
    std::mutex lock;
    int users = 0;
    bool ready = false;
};

SharedState& HidapiShared() {
    static SharedState state;
    return state;
}

}  // namespace

HidapiLibrary::HidapiLibrary() {
    SharedState& shared = HidapiShared();
    const std::lock_guard<std::mutex> lock(shared.lock);
    ++shared.users;
    // One that failed before is tried again for each new user.
    if (!shared.ready) shared.ready = hid_init() == 0;
    m_ready = shared.ready;
}

HidapiLibrary::~HidapiLibrary() {
    SharedState& shared = HidapiShared();
    const std::lock_guard<std::mutex> lock(shared.lock);
    if (--shared.users == 0 && shared.ready) {
        hid_exit();
        shared.ready = false;
    }
}

std::unique_lock<std::mutex> HidapiLibrary::Lock() const {
    return std::unique_lock<std::mutex>(HidapiShared().lock);
}
