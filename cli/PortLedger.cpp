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

}  // namespace

PortLedger::Port& PortLedger::At(const std::string& path) {
    return m_ports[Key(path)];
}

bool PortLedger::Arrived(const std::string& path, const std::string& serial,
                         Clock::time_point now) {
    Port& port = At(path);
    switch (port.state) {
        case State::Queued:
        case State::Updating:
        case State::Done:
            return false;
        case State::Restarting: {
            // Only a unit that says it is another, or comes after the window, is a new one.
            const bool sameUnit = serial.empty() || port.serial.empty() || serial == port.serial;
            if (sameUnit && now - port.since <= m_window) {
                port.state = State::Done;
                port.since = now;
                return false;
            }
            break;
        }
        case State::Absent:
            break;
    }
    port.state = State::Queued;
    port.serial = serial;
    port.since = now;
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
            port.state = now - port.since <= m_window ? State::Restarting : State::Absent;
            port.since = now;
            return false;
        case State::Updating:    // its own restart, which the update follows
        case State::Restarting:  // gone again while it starts
        case State::Absent:
            return false;
    }
    return false;
}

void PortLedger::Started(const std::string& path) {
    Port& port = At(path);
    port.state = State::Updating;
}

void PortLedger::Ended(const std::string& path, Clock::time_point now) {
    Port& port = At(path);
    port.state = State::Done;
    port.since = now;
}

PortLedger::State PortLedger::StateOf(const std::string& path) const {
    const auto it = m_ports.find(Key(path));
    return it == m_ports.end() ? State::Absent : it->second.state;
}
