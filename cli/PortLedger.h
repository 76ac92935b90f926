// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <string>

// What a station that watches its ports knows of each: whether the unit there has been
// updated, so that it is updated exactly once. A unit is updated when it arrives on a port;
// the port is updated again only once that unit has been unplugged and another plugged in.
// The unit's own restarts are no new unit: during its update the update follows them, and
// after it a removal within the restart window, followed by the same unit again (the same
// serial number, or no serial number to tell), is the unit starting its new firmware.
class PortLedger {
  public:
    using Clock = std::chrono::steady_clock;
    enum class State {
        Absent,      // nothing there, or a unit that went away
        Queued,      // a unit there waits for a free place to be updated
        Updating,    // its update runs
        Done,        // the unit there has been updated
        Restarting,  // the updated unit went away just after its update, and may come back
    };

    explicit PortLedger(Clock::duration restartWindow) : m_window(restartWindow) {}

    // A unit the station serves is present at `path`: true when it is to be updated (the
    // port goes Queued); false for the unit already queued, being updated or updated.
    bool Arrived(const std::string& path, const std::string& serial, Clock::time_point now);
    // The unit at `path` went away: true when it was waiting in the queue and must leave it.
    bool Removed(const std::string& path, Clock::time_point now);
    void Started(const std::string& path);
    void Ended(const std::string& path, Clock::time_point now);

    State StateOf(const std::string& path) const;

  private:
    struct Port {
        State state = State::Absent;
        std::string serial;         // of the unit last queued there
        Clock::time_point since{};  // when the state began
    };
    Port& At(const std::string& path);

    Clock::duration m_window;
    std::map<std::string, Port> m_ports;  // by path folded to lower case
};
