// SPDX-License-Identifier: GPL-3.0-or-later
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/HistoryPlace.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The password database's entry of this user: the home folder and the name, also when the
// environment has lost them (a service, sudo -i).
std::string PasswordField(bool home) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    const char* field = home ? found->pw_dir : found->pw_name;
    return field ? field : "";
}

}  // namespace

std::string DefaultHistoryPath() {
    // The XDG rule: a relative value is invalid and is ignored.
    std::string state = Variable("XDG_STATE_HOME");
    if (state.empty() || state.front() != '/') {
        std::string home = Variable("HOME");
        if (home.empty()) home = PasswordField(true);
        if (home.empty()) return {};
        state = home + "/.local/state";
    }
    return state + "/travenquoridex/history.jsonl";
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string UserName() {
    const std::string name = PasswordField(false);
    return name.empty() ? Variable("USER") : name;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

bool ProcessAlive(std::uint32_t id) {
    if (id == 0 || id > static_cast<std::uint32_t>(INT32_MAX)) return false;
    // Signal 0 only asks; a process of another user is there all the same (EPERM).
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}
