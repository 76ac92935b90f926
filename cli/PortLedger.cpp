// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PortLedger.h"

#include <algorithm>
#include <cctype>

namespace {

// Paths that differ in case are one port, as the search sees them.
std::string Key(const std::string& path) {
    std::string key = path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Only two serial numbers that differ say the units differ: a unit without one may be any.
bool SameUnit(const std::string& a, const std::string& b) {
    return a.empty() || b.empty() || a == b;
}

}  // namespace

PortLedger::Port& PortLedger::At(const std::string& path) {
    return m_ports[Key(path)];
}

bool PortLedger::Arrived(const std::string& path, const std::string& serial,
                         Clock::time_point now) {
    Port& port = At(path);
    switch (port.state) {
        case State::Queued:
        case State::Done:
            return false;
        case State::Updating:
            // Back from its restart, which the update follows; or another unit, which the
            // update's end will answer for.
            if (SameUnit(serial, port.serial)) {
                port.away = false;
            } else {
                port.replaced = true;
            }
            return false;
        case State::Restarting:
            if (SameUnit(serial, port.serial) && now - port.since <= m_window) {
                port.state = State::Done;
                port.since = now;
                return false;
            }
            break;
        case State::Absent:
            break;
    }
    port = Port{State::Queued, serial, now};
    return true;
}

bool PortLedger::Removed(const std::string& path, Clock::time_point now) {
    Port& port = At(path);
    switch (port.state) {
        case State::Queued:
            port.state = State::Absent;
            port.since = now;
            return true;
        case State::Done:
            // Only an update that succeeded restarts its unit; after a failure the unit is
            // being pulled, whether by a hand that means to try again or as the failure's own
            // cause told late.
            port.state =
                !port.failed && now - port.since <= m_window ? State::Restarting : State::Absent;
            port.since = now;
            return false;
        case State::Updating:
            // Its own restart or a hand: the update's end tells which.
            port.away = true;
            port.since = now;
            return false;
        case State::Restarting:  // gone again while it starts
        case State::Absent:
            return false;
    }
    return false;
}

void PortLedger::Started(const std::string& path) {
    Port& port = At(path);
    port.state = State::Updating;
    port.away = false;
    port.replaced = false;
}

void PortLedger::Ended(const std::string& path, bool succeeded, Clock::time_point now) {
    Port& port = At(path);
    if (succeeded) {
        port.state = port.away ? State::Restarting : State::Done;
    } else {
        port.state = port.away || port.replaced ? State::Absent : State::Done;
    }
    port.failed = !succeeded;
    port.since = now;
    port.away = false;
    port.replaced = false;
}

PortLedger::State PortLedger::StateOf(const std::string& path) const {
    const auto it = m_ports.find(Key(path));
    return it == m_ports.end() ? State::Absent : it->second.state;
}
